#ifndef LUMARET_HOST_WINDOWS_UTILS_H
#define LUMARET_HOST_WINDOWS_UTILS_H

#include <string>
#include <vector>

namespace lumaret {

// Gives the program a console of its own and points standard output and standard error at it,
// so that diagnostics are visible while a debugger runs the program without a parent console.
void OpenDebugConsole();

// The process's command-line arguments after the program's own path, each as UTF-8. Empty when
// the command line cannot be split.
std::vector<std::string> CommandLineArgumentsUtf8();

// UTF-16 to UTF-8 with strict checking: a null input or a text that is not valid UTF-16 (an
// unpaired surrogate, say) gives the empty text.
std::string WideToUtf8(const wchar_t* utf16_string);

} // namespace lumaret

#endif
