set(CONSOLE_SOURCES screen.cc keys.cc menu.cc input.cc)
