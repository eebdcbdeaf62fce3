// One printer operation at a time: what arrives while one waits in a message box.
#include <gtest/gtest.h>

#include "protocol/operation_gate.h"
#include "protocol/texts.h"
#include "support/scripted_printer.h"

namespace statuswatch {
namespace {

using Strings = std::vector<std::string>;

// A window's handlers as the gate sees them: each records what it did.
struct GatedWindow {
  // One gate for the whole window: every handler below opens an Operation on it.
  OperationGate gate;
  Strings done;

  // A handler that opens a message box: `duringBox` stands for what the box's loop delivers.
  void OperationWithBox(const std::string& name, const std::function<void()>& duringBox) {
    // Held across duringBox, so the gate is busy for everything the box's loop delivers.
    const OperationGate::Operation operation(gate);
    done.push_back(name + " starts");
    duringBox();
    done.push_back(name + " ends");
  }
  // RunWhenIdle runs the work at once when idle. While busy it keeps only the latest work, which
  // runs after the outermost operation ends and opens its own Operation.
  void Arrival(const std::string& name) {
    gate.RunWhenIdle([this, name] {
      const OperationGate::Operation operation(gate);
      done.push_back(name);
    });
  }
  // Clicks are refused, not deferred, while an operation runs.
  void Click(const std::string& name) {
    if (gate.Busy()) return;
    const OperationGate::Operation operation(gate);
    done.push_back(name);
  }
};

TEST(OperationGate, InputDuringAnOperationIsDeferredOrRefused) {
  struct Case {
    const char* name;
    std::function<void(GatedWindow&)> duringBox;
    Strings expected;
  };
  const Case cases[] = {
      {"nothing", [](GatedWindow&) {}, {"read starts", "read ends"}},
      {"an arrival runs after the operation",
       [](GatedWindow& w) { w.Arrival("arrival"); },
       {"read starts", "read ends", "arrival"}},
      {"arrivals meanwhile make one", [](GatedWindow& w) {
         w.Arrival("arrival 1");
         w.Arrival("arrival 2");
         w.Arrival("arrival 3");
       },
       {"read starts", "read ends", "arrival 3"}},
      {"a click is refused", [](GatedWindow& w) { w.Click("save"); }, {"read starts", "read ends"}},
      {"a click after an arrival is refused, the arrival still runs",
       [](GatedWindow& w) {
         w.Arrival("arrival");
         w.Click("refresh");
       },
       {"read starts", "read ends", "arrival"}},
      {"a closing window drops the arrival",
       [](GatedWindow& w) {
         w.Arrival("arrival");
         w.gate.DropDeferred();
       },
       {"read starts", "read ends"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GatedWindow window;
    window.OperationWithBox("read", [&] { c.duringBox(window); });
    EXPECT_EQ(window.done, c.expected);
    // After the outer operation ends, the gate is idle and the deferred slot is empty, whether its
    // work ran or was dropped.
    EXPECT_FALSE(window.gate.Busy());
    EXPECT_FALSE(window.gate.HasDeferred());
  }
}

TEST(OperationGate, IdleInputRunsAtOnce) {
  GatedWindow window;
  window.Arrival("arrival");
  window.Click("save");
  EXPECT_EQ(window.done, (Strings{"arrival", "save"}));
}

TEST(OperationGate, DeferredWorkIsAnOperationAndDefersInTurn) {
  GatedWindow window;
  window.OperationWithBox("read", [&] {
    window.gate.RunWhenIdle([&] {
      // The deferred work is itself an operation, so an arrival inside its box waits until it
      // ends.
      window.OperationWithBox("arrival 1", [&] { window.Arrival("arrival 2"); });
    });
  });
  EXPECT_EQ(window.done, (Strings{"read starts", "read ends", "arrival 1 starts", "arrival 1 ends", "arrival 2"}));
}

TEST(OperationGate, NestedCallsJoinTheRunningOperation) {
  GatedWindow window;
  window.OperationWithBox("start-up", [&] {
    // A second Operation while one runs joins it, and ending the inner one does not release the
    // deferred arrival.
    const OperationGate::Operation refresh(window.gate);  // the start-up reads refresh the status page
    EXPECT_TRUE(window.gate.Busy());
    window.Arrival("arrival");
  });
  // The arrival waits for the outermost operation, not the joined one.
  EXPECT_EQ(window.done, (Strings{"start-up starts", "start-up ends", "arrival"}));
}

// A refresh with the library missing makes two exchanges (status words, then the network
// identity); the user is told once per operation.
class LibraryMissing : public ::testing::Test, protected testsupport::ScriptedPrinter {
 protected:
  // Every Load now reports Missing, so each exchange fails at the library.
  void SetUp() override { library.loadResult = UsbPortLibrary::LoadResult::Missing; }

  // Two exchanges, each loading the library on its own.
  void Refresh(PrinterProtocol& protocol) {
    StatusWords status;
    NetInfo netInfo;
    protocol.ReadStatusWords(status);
    protocol.ComposeStatusReport(status, netInfo);
  }

  OperationGate gate;
  // Passes texts through to messages but lets the library-missing text through only once per
  // operation of gate.
  OncePerOperationMessages once{messages, gate};
  // gated reports through the once-filter, while the inherited printer reports straight to
  // messages.
  PrinterProtocol gated{library, once, converter, dumpFile};
  const std::vector<std::u16string> oneMessage{std::u16string(texts::kLibraryMissing)};
};

TEST_F(LibraryMissing, OneRefreshShowsOneMessage) {
  {
    const OperationGate::Operation refresh(gate);
    Refresh(gated);
  }
  EXPECT_EQ(messages.shown, oneMessage);
  EXPECT_EQ(library.calls, (Strings{"load", "load"}));  // both exchanges still try the library
}

TEST_F(LibraryMissing, EachOperationShowsItsOwnMessage) {
  for (int refresh = 0; refresh < 2; ++refresh) {
    const OperationGate::Operation operation(gate);
    Refresh(gated);
  }
  EXPECT_EQ(messages.shown, (std::vector<std::u16string>(2, std::u16string(texts::kLibraryMissing))));
}

TEST_F(LibraryMissing, OtherMessagesAreNeverHeldBack) {
  library.loadResult = UsbPortLibrary::LoadResult::Loaded;
  // 1537 reported against a 1536-byte buffer makes each read fail with its own too-big message,
  // which the filter never suppresses.
  library.Script(MakeGetRequest(GET_EDS_LMT), {std::vector<std::uint8_t>(1536, 0), 1537u, 1});
  const OperationGate::Operation operation(gate);
  EdsLimitTable table;
  gated.ReadEdsLimitTable(table);
  gated.ReadEdsLimitTable(table);
  EXPECT_EQ(messages.shown, (std::vector<std::u16string>(2, u"Error too big! EDS_LMT_SIZE:1537")));
}

// Through the unfiltered printer, both failed exchanges show the message.
TEST_F(LibraryMissing, WithoutTheGateEveryExchangeReportsIt) {
  Refresh(printer);
  EXPECT_EQ(messages.shown, (std::vector<std::u16string>(2, std::u16string(texts::kLibraryMissing))));
}

}  // namespace
}  // namespace statuswatch
