// How libcorvane marks what it exports: the two factories, under their C++ (decorated) names.
#pragma once

#ifdef _WIN32
#define CORVANE_EXPORT __declspec(dllexport)
#else
#define CORVANE_EXPORT __attribute__((visibility("default")))
#endif
