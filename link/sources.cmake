set(LINK_SOURCES transport.cc frames.cc)
