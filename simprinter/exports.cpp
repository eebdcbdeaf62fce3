#include "prn_usb_link.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdlib>
#include <fstream>
#include <type_traits>

#include "simulated_printer.h"

static_assert(std::is_same_v<decltype(&OpenUSBPort), prnusblink::OpenUSBPortFunction>);
static_assert(std::is_same_v<decltype(&UsbPrinterGetCmd), prnusblink::UsbPrinterGetCmdFunction>);
static_assert(std::is_same_v<decltype(&UsbPrinterSetCmd), prnusblink::UsbPrinterSetCmdFunction>);
static_assert(std::is_same_v<decltype(&PrinterWriteUsb), prnusblink::PrinterWriteUsbFunction>);

namespace {

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Without a state file the state lasts as long as the library stays loaded.
std::optional<vxsim::PrinterState> gLoadedState;

// One call: the printer comes back from its state file, answers, and goes back into it.
template <typename Call>
std::uint8_t WithPrinter(Call call) {
  const vxsim::Scenario scenario = vxsim::ScenarioFromName(Variable(kScenarioVariable));
  const std::string stateFile = Variable(kStateVariable);
  const std::string logFile = Variable(kLogVariable);

  std::optional<vxsim::PrinterState> saved = stateFile.empty() ? gLoadedState : vxsim::LoadState(stateFile);
  const vxsim::PrinterState state = saved ? std::move(*saved) : vxsim::PrinterState{vxsim::FactoryValues(scenario)};
  vxsim::SimulatedPrinter printer(scenario, state);
  const std::uint8_t result = call(printer);

  if (stateFile.empty()) {
    gLoadedState = printer.State();
  } else if (printer.State() != state) {
    vxsim::SaveState(stateFile, printer.State());
  }
  if (!logFile.empty()) {
    std::ofstream log(logFile, std::ios::app);
    for (const std::string& line : printer.Log()) log << line << '\n';
  }
  return result;
}

}  // namespace

#ifdef _WIN32
namespace {

void AppendToLog(const std::string& line) {
  const std::string logFile = Variable(kLogVariable);
  if (logFile.empty()) return;
  std::ofstream log(logFile, std::ios::app);
  log << line << '\n';
}

}  // namespace

// The library's own lifetime, so that a test can see every load of it released: "library
// loaded" when a process maps it, "library released" when the last FreeLibrary unmaps it, and
// "library still loaded at exit" when the process ends with a load never released.
extern "C" BOOL WINAPI DllMain(HINSTANCE /*instance*/, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) AppendToLog("library loaded");
  if (reason == DLL_PROCESS_DETACH)
    AppendToLog(reserved == nullptr ? "library released" : "library still loaded at exit");
  return TRUE;
}
#endif

extern "C" {

PRNUSBLINK_API std::uint8_t PRNUSBLINK_CALL OpenUSBPort() {
  return WithPrinter([](vxsim::SimulatedPrinter& printer) { return printer.Open(); });
}

PRNUSBLINK_API std::uint8_t PRNUSBLINK_CALL UsbPrinterGetCmd(const std::uint8_t* request, std::uint32_t requestLength,
                                                            std::uint8_t* reply, std::uint32_t capacity,
                                                            std::uint32_t* replyLength) {
  return WithPrinter([&](vxsim::SimulatedPrinter& printer) {
    return printer.Get(request, requestLength, reply, capacity, replyLength);
  });
}

PRNUSBLINK_API std::uint8_t PRNUSBLINK_CALL UsbPrinterSetCmd(const std::uint8_t* request, std::uint32_t length) {
  return WithPrinter([&](vxsim::SimulatedPrinter& printer) { return printer.Set(request, length); });
}

PRNUSBLINK_API std::uint8_t PRNUSBLINK_CALL PrinterWriteUsb(const std::uint8_t* data, std::uint32_t length) {
  return WithPrinter([&](vxsim::SimulatedPrinter& printer) { return printer.Write(data, length); });
}

}  // extern "C"
