// quorvel studio -d LANG [-c CONFIG] [-s SDDIR] [--port N] [--listen ADDR]:
// the web configurator on a local port until Ctrl-C.
#include <atomic>
#include <chrono>
#include <csignal>
#include <iostream>
#include <string>
#include <thread>

#include <boost/program_options.hpp>

#include "check/check.h"
#include "diagnostics/diagnostics.h"
#include "studio/server.h"
#include "tools/quorvel/command_line.h"
#include "tools/quorvel/subcommands.h"

namespace quorvel {

namespace {

namespace po = boost::program_options;

// The fixed part of the help. It ends in a blank line because the option table is streamed right
// after it.
const char* const studio_usage =
    "usage: quorvel studio -d LANGUAGE_DIR [-c CONFIG] [-s SDDIR] [--port N] [--listen ADDRESS]\n"
    "\n"
    "A web page to configure, check, try and write a card. Prints the address to\n"
    "open (with its access token) and serves it until Ctrl-C. It reads and writes\n"
    "only the language directory, CONFIG and SDDIR given here. It listens on\n"
    "127.0.0.1 unless --listen names another address.\n"
    "\n";

// Shared by the signal handler, the serving thread and the waiting loop in studio_main; setting it
// ends that loop. It is atomic because it is written outside the thread that waits on it.
std::atomic<bool> stop_requested{false};

// Does no more than set the flag, since little else is allowed in a signal handler. Stopping the
// server and printing are left to studio_main, which sees the flag within about 100 ms.
extern "C" void request_stop(int) { stop_requested = true; }

}  // namespace

// Checks the options, binds the server, prints its address, then serves on a second thread while
// this one waits for stop_requested. Every failure up to and including the bind returns status 2
// before that thread exists.
int studio_main(const arguments& args, streams& io) {
    po::options_description options("Options", 80);
    options.add_options()
        ("help,h", "this help")
        ("source,d", po::value<std::string>(), "the language directory (LNG-NN.bin files)")
        ("config,c", po::value<std::string>(), "the configuration file to load and save (made when missing)")
        ("sd,s", po::value<std::string>(), "the card directory the page writes")
        ("port", po::value<int>()->default_value(0), "the port (0: a free one)")
        ("listen", po::value<std::string>()->default_value("127.0.0.1"), "the address to listen on");
    po::variables_map values;
    if (auto status = parse_command_line(args, options, {}, "studio", studio_usage, io, values)) return *status;
    if (!values.count("source")) {
        io.err << "quorvel studio: -d LANGUAGE_DIR is needed\n" << studio_usage << options;
        return status_usage;
    }
    const int port = values["port"].as<int>();
    // The port is read as an int so that -1 or 70000 reaches this check instead of being squeezed
    // into 16 bits. 0 passes and asks for a free port.
    if (port < 0 || port > 65535) {
        io.err << "quorvel studio: --port must be from 0 to 65535\n";
        return status_usage;
    }
    studio::server_options settings;
    settings.paths.language_dir = values["source"].as<std::string>();
    if (values.count("config")) settings.paths.config_path = values["config"].as<std::string>();
    if (values.count("sd")) settings.paths.sd_dir = values["sd"].as<std::string>();
    settings.listen = values["listen"].as<std::string>();
    settings.port = port;

    // The optional lets the server be constructed inside the try block and still live after it,
    // for the serving thread and the final stop.
    std::optional<studio::server> server;
    try {
        server.emplace(settings);
        // Binding comes before the address is printed: with port 0 the real port is not settled
        // earlier, and a port in use is reported before the page is announced.
        server->bind();
    } catch (const diagnostics::failure& unreadable) {
        io.err << "quorvel studio: " << settings.paths.language_dir << ": not a usable language directory ("
               << check::describe_failure(unreadable) << ")\n";
        return status_usage;
    } catch (const std::runtime_error& busy) {
        io.err << "quorvel studio: " << busy.what() << "\n";
        return status_usage;
    }
    io.out << "Quorvel Studio is running. Open this address in a browser on this machine:\n\n    "
           << server->address() << "\n\nPress Ctrl-C to stop it.\n";
    // The run now blocks until it is stopped, so without the flush a buffered stream, such as a
    // pipe, could hold the address back.
    io.out.flush();
    if (settings.listen != "127.0.0.1" && settings.listen != "localhost" && settings.listen != "::1")
        io.err << "quorvel studio: listening on " << settings.listen
               << ": anyone who can reach it and has the token can write the card\n";

    // Clears what an earlier run in the same process left behind. It must come before the handlers
    // and the thread, or it could wipe out a stop they have just requested.
    stop_requested = false;
    std::signal(SIGINT, request_stop);
    std::signal(SIGTERM, request_stop);
    std::thread serving([&] {
        server->run();
        stop_requested = true;  // the server ended by itself
    });
    while (!stop_requested) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Reached after a signal or after run returned by itself. stop comes before join because join
    // waits until run has returned; the join in turn keeps server alive for as long as the thread
    // uses it.
    server->stop();
    serving.join();
    io.out << "Quorvel Studio stopped.\n";
    return status_ok;
}

}  // namespace quorvel
