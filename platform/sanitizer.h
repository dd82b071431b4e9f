// Whether the program runs under a sanitizer that keeps its own handlers
// on the crash signals (with its report). GCC names the sanitizer with a
// macro; clang only answers __has_feature.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ADJ_SANITIZER_WATCHES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define ADJ_SANITIZER_WATCHES 1
#endif
#endif
#ifndef ADJ_SANITIZER_WATCHES
#define ADJ_SANITIZER_WATCHES 0
#endif

constexpr bool SANITIZER_WATCHES = ADJ_SANITIZER_WATCHES;
