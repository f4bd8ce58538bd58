// The private virtual keyboard of `--demo`: a `brindle-kbdsim serve` beside the program, with its
// socket in the runtime folder and its memory in the per-user data folder, so the demo keyboard
// remembers what was written to it. One demo keyboard serves every program that asks for it.
#pragma once

#include <chrono>
#include <string>

namespace brindle {

struct DemoKeyboardPlaces {
    std::string socketPath; // "<runtime folder>/brindle-demo.sock"; empty without a safe folder
    std::string stateFile;  // "$XDG_DATA_HOME/Brindle/demo-keyboard.state"
};

// The socket lies in RuntimeDir(); when no private runtime folder can be had the socket path is
// empty and `problem` says why (StartDemoKeyboard then refuses).
DemoKeyboardPlaces DefaultDemoKeyboardPlaces(std::string* problem = nullptr);

// True when something accepts connections on the socket.
bool DemoKeyboardListening(const std::string& socketPath);

// Makes sure a demo keyboard listens at places.socketPath: starts `programFolder`/brindle-kbdsim
// detached when none does and waits up to `wait` for it. Returns the device choice for the
// library ("sim:PATH"), or empty with `problem` set (also when places.socketPath is empty).
// `started` tells whether this call started it (false when one was listening already).
std::string StartDemoKeyboard(const std::string& programFolder, const DemoKeyboardPlaces& places,
                              std::string* problem = nullptr,
                              std::chrono::milliseconds wait = std::chrono::milliseconds(3000),
                              bool* started = nullptr);

// Ends the demo keyboard listening on `socketPath` as its owner would: SIGTERM, on which it saves
// its memory and removes its socket, then waits up to `wait` for the socket to go. Only a
// brindle-kbdsim of this user, found by the socket's peer credentials, is asked. True when nothing
// listens there afterwards.
bool StopDemoKeyboard(const std::string& socketPath,
                      std::chrono::milliseconds wait = std::chrono::milliseconds(3000));

} // namespace brindle
