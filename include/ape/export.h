/* Symbol visibility and calling conventions of the public libape API. */
#ifndef APE_EXPORT_H
#define APE_EXPORT_H

#if defined(_WIN32)
#if defined(APE_BUILDING_LIBRARY)
#define APE_API __declspec(dllexport)
#elif defined(APE_STATIC)
#define APE_API
#else
#define APE_API __declspec(dllimport)
#endif
#else
#define APE_API __attribute__((visibility("default")))
#endif

#define APE_VERSION_MAJOR 1
#define APE_VERSION_MINOR 0
#define APE_VERSION_PATCH 0

#endif
