#pragma once

// Where a backend comes in: it answers the command line, settles what the process starts with,
// builds the window from its design, owns the services the handlers use, and runs the event
// loop. The program's main() knows only this header, so a new backend is chosen in runtime/
// alone.

#include <memory>

#include "runtime/files.h"
#include "runtime/form.h"
#include "runtime/random.h"

namespace orvanel::runtime {

class Host {
public:
    virtual ~Host() = default;

    // The window, the generator the draws take their numbers from, and the files Save writes.
    virtual Form& Me() = 0;
    virtual Random& RandomSource() = 0;
    virtual Files& FileSystem() = 0;

    // Raises Load, shows the window centred on the screen, then delivers events until End.
    // Returns the process's exit status.
    virtual int Run(FormEvents& events) = 0;
};

// Implemented by the backend the build links. Null when the program is to end at once, with
// exitStatus set: the command line has been answered, or the window cannot be had, which has
// been said (on standard error, or in a message box where there is none).
std::unique_ptr<Host> CreateHost(int argc, char** argv, const FormDesign& design, int& exitStatus);

}  // namespace orvanel::runtime
