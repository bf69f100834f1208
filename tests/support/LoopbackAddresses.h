#pragma once

#include <array>
#include <cstdint>
#include <string>

// The loopback addresses the tests talk on. Test programs run in parallel, and each one that plays
// the controller binds the controller's port on an address of its own: every program has its own
// block of addresses, listed here once, and no two blocks overlap (checked below). Tests never send
// to any address outside 127.0.0.0/8.
namespace korva::test::loopback {

// Where a test's controller sends its replies: the program's receiver binds every local address.
inline constexpr char ReplyAddress[] = "127.0.0.1";

// "127.0.0.<host>" and its four octets.
inline std::string Address(int host) {
    return "127.0.0." + std::to_string(host);
}
inline std::array<std::uint8_t, 4> Octets(int host) {
    return {127, 0, 0, std::uint8_t(host)};
}

// The hosts first .. first + count - 1 of 127.0.0.x.
struct Block {
    int first;
    int count;

    constexpr int Host(int i) const { return i >= 0 && i < count ? first + i : -1; }
    std::string At(int i) const { return Address(Host(i)); }
    std::array<std::uint8_t, 4> OctetsAt(int i) const { return Octets(Host(i)); }
};

// One block per test program.
inline constexpr Block UdpSocket{21, 2};
inline constexpr Block RequestSender{25, 1};
inline constexpr Block ControllerSimulator{31, 20};
inline constexpr Block ReceiverThread{51, 10};
inline constexpr Block ConnectionController{61, 15};
inline constexpr Block LinkWithSimulator{76, 3};
inline constexpr Block MainWindow{81, 4};
inline constexpr Block LinkWithWindow{85, 9};
inline constexpr Block Startup{94, 1};
inline constexpr Block LinkLateReplies{165, 7};
inline constexpr Block PacketSignal{101, 1};
inline constexpr Block TransferEngine{102, 2};
inline constexpr Block TransferDisplay{104, 1};
inline constexpr Block TransferWindow{105, 4};
inline constexpr Block LinkNotifications{95, 2};
inline constexpr Block ConnectWindow{187, 1};
inline constexpr Block FileHandOver{189, 2};
inline constexpr Block LaunchProcesses{191, 8};
inline constexpr Block ToolsPanel{230, 1};
inline constexpr Block AssistiveTools{231, 1};
inline constexpr Block StatusPageServer{232, 3};
inline constexpr Block RecordLink{200, 10};
inline constexpr Block PushReceiver{235, 3};
inline constexpr Block RecordProgram{210, 1};

// Taken outside the tests, by programs with their own constant: the lock-step benchmark, the idle
// benchmark, the screenshot tool, the transfer benchmark, the soak benchmark (whose korva-sim
// process answers there) and the record benchmark.
inline constexpr Block BenchLockstep{29, 1};
inline constexpr Block BenchIdle{97, 1};
inline constexpr Block Screenshots{98, 1};
inline constexpr Block BenchTransfer{99, 2};
inline constexpr Block BenchSoak{120, 1};
inline constexpr Block BenchRecord{250, 1};

inline constexpr Block AllBlocks[] = {UdpSocket,         RequestSender,  ControllerSimulator,
                                      ReceiverThread,    ConnectionController, LinkWithSimulator,
                                      MainWindow,        LinkWithWindow, Startup,
                                      PacketSignal,      TransferEngine, TransferDisplay,
                                      TransferWindow,    BenchLockstep,  BenchIdle,
                                      Screenshots,       BenchTransfer,  LinkLateReplies,
                                      LinkNotifications, BenchSoak,      ConnectWindow,
                                      FileHandOver,      LaunchProcesses,      ToolsPanel,
                                      AssistiveTools,    BenchRecord,    StatusPageServer,
                                      RecordLink,        PushReceiver,   RecordProgram};

constexpr bool BlocksAreApart() {
    for (const Block& a : AllBlocks) {
        // 127.0.0.1 is where the replies go; 0 and 255 are no hosts.
        if (a.first < 2 || a.first + a.count > 255)
            return false;
        for (const Block& b : AllBlocks) {
            if (&a != &b && a.first < b.first + b.count && b.first < a.first + a.count)
                return false;
        }
    }
    return true;
}
static_assert(BlocksAreApart(), "two test programs share a loopback address");

} // namespace korva::test::loopback
