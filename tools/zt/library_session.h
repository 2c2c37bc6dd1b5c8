// Starting the library for a subcommand: the --module option becomes ZTCORE_MODULE,
// the user PIN is read (file, ZT_PIN, prompt, else none) and Init is called with it.
#pragma once

#include <cstdint>
#include <string>

#include "command_line.h"
#include "secret_text.h"

namespace zt::tool {

// Sets ZTCORE_TOKEN from --token and ZTCORE_MODULE from --module, if given (PKCS#11
// URIs included); a module path (with a '/') that names no readable file is a UsageError.
// Sets ZTCORE_TEMPLATES from --templates, else to "standard" unless it is set already.
void ApplyModuleOption(const ParsedArguments& arguments);

// ApplyModuleOption, then Init with the user PIN; a CodeFailure with the last error code
// when Init fails.
void StartLibrary(const ParsedArguments& arguments);

// The same with a user PIN read already, by a subcommand that also logs in through
// PKCS#11 itself (so that a PIN from standard input or a prompt is read once).
void StartLibrary(const ParsedArguments& arguments, const SecretText& pin);

// A CodeFailure with the library's last error code when an export returned 0; a file
// error names the file the export was given, if any.
void CheckExport(int32_t result, const std::string& file = {});

}  // namespace zt::tool
