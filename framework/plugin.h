#pragma once
// What the player expects of a plug-in module: an entry point `plugin_open`
// with C linkage, called once after loading. It receives the address of a
// callback slot owned by the player and registers the plug-in's codecs and
// formats with the framework. It returns 0.
#include "framework/export.h"

FRAMEWORK_EXTERN_C_BEGIN

/* The callback a plug-in leaves in the player's slot. */
typedef int (*PluginCallback)(void* argument);
typedef int (*PluginOpenFunction)(PluginCallback* slot);

#define PLUGIN_ENTRY_NAME "plugin_open"

FRAMEWORK_EXTERN_C_END
