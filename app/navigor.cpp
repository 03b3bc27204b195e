// The program navigor: the virtual PC on the user's terminal, running the DOS program. Here the
// parts meet: the terminal front end drives the machine, the line factory wires its COM ports.
//
// The program ends through dos_exit, which arrives here as pc::ProgramExit: the front end restores
// the terminal and shows what the program printed last, and the status becomes the process's.
// Anything else that escapes is a fault of ours: the terminal is restored all the same, the
// message goes to standard error and the status is 255.
#include <unistd.h>

#include <exception>
#include <memory>
#include <string>

#include "app/line_factory.h"
#include "control/program.h"
#include "platform/pc.h"
#include "platform/pc/front_end.h"
#include "platform/pc/io_ports.h"
#include "platform/pc/machine.h"
#include "platform/terminal/front_end.h"

namespace {

constexpr int fault_status = 255;

int fault(pc::FrontEnd& front, pc::Machine& machine, const char* what) {
    front.finish(machine, fault_status);
    const std::string message = std::string("navigor: ") + what + "\n";
    if (write(STDERR_FILENO, message.data(), message.size()) < 0) {
        // Standard error is gone as well; the status tells the rest.
    }
    return fault_status;
}

} // namespace

int main(int argc, char** argv) {
    const std::unique_ptr<pc::FrontEnd> front = pc::make_terminal_front_end();
    pc::Machine machine(*front);
    machine.io().set_line_maker(app::make_line);
    try {
        navigor_main(argc, argv);
    } catch (const pc::ProgramExit& exit) {
        front->finish(machine, exit.status);
        return exit.status;
    } catch (const std::exception& e) {
        return fault(*front, machine, e.what());
    } catch (...) {
        return fault(*front, machine, "an unexpected error ended the program");
    }
}
