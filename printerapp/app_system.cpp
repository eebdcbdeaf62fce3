/*
 * Sets up the printer application's PAPPL system from command-line options, along with helpers
 * around it. SystemCallback reads the options and refuses a non-loopback listener that has no PAM
 * service. It then creates the system and adds listeners, the driver, filters, a fallback Add
 * Printer page when no Avahi daemon answers, and a one-second timer. Finally it points state
 * saving at a state file and its darkness companion. The timer marks stopped printers that hold a
 * processing job as offline and lets state saving proceed; ListDevices prints the devices PAPPL
 * finds, without DNS-SD when Avahi is absent.
 */
#include "app_system.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "document_filter.h"
#include "state_saver.h"
#include "vx3000_driver.h"

namespace vx3000 {

namespace {

// Maps a log-level name to PAPPL's level; a null or unknown name, including any spelling other
// than these five lower-case ones, gives warn.
pappl_loglevel_t LogLevel(const char *value)
{
    static const std::map<std::string, pappl_loglevel_t> kLevels = {
        {"fatal", PAPPL_LOGLEVEL_FATAL}, {"error", PAPPL_LOGLEVEL_ERROR}, {"warn", PAPPL_LOGLEVEL_WARN},
        {"info", PAPPL_LOGLEVEL_INFO},   {"debug", PAPPL_LOGLEVEL_DEBUG},
    };
    if (!value)
        return PAPPL_LOGLEVEL_WARN;
    const auto found = kLevels.find(value);
    return found == kLevels.end() ? PAPPL_LOGLEVEL_WARN : found->second;
}

std::string DefaultSpoolDirectory()
{
    // Root spools under /var/spool; other users spool under ~/.config, or else under /tmp with the
    // uid in the name, e.g. uid 1000 gives /tmp/<app>1000.d.
    if (getuid() == 0)
        return std::string("/var/spool/") + kAppName;
    const char *home = getenv("HOME");
    if (home && *home) {
        // Failure of mkdir, including when the directory already exists, is ignored; only the path
        // is returned.
        mkdir((std::string(home) + "/.config").c_str(), 0700);
        return std::string(home) + "/.config/" + kAppName + ".d";
    }
    return std::string("/tmp/") + kAppName + std::to_string(getuid()) + ".d";
}

// PAPPL keeps a job whose device cannot be opened and retries every few
// seconds with the printer stopped, but reports no reason: the printer is
// then shown offline until the device opens again (the driver clears it).
void FindProcessingJob(pappl_job_t *job, void *data)
{
    // Only sets the flag; it never clears it, so one processing job is enough.
    if (papplJobGetState(job) == IPP_JSTATE_PROCESSING)
        *static_cast<bool *>(data) = true;
}

void MarkUnreachable(pappl_printer_t *printer, void *)
{
    // Only a stopped printer is considered.
    if (papplPrinterGetState(printer) != IPP_PSTATE_STOPPED)
        return;
    bool waiting = false;
    papplPrinterIterateActiveJobs(printer, FindProcessingJob, &waiting, 1, 0);
    // Offline is added only when it is not set yet, so the reasons are not rewritten every second;
    // PAPPL_PREASON_NONE removes nothing.
    if (waiting && !(papplPrinterGetReasons(printer) & PAPPL_PREASON_OFFLINE))
        papplPrinterSetReasons(printer, PAPPL_PREASON_OFFLINE, PAPPL_PREASON_NONE);
}

// PAPPL runs its timers holding the system's lock: any printer's lock taken
// here is a moment where a printer's lock is waited for under the system's,
// so this stays short, and nothing slow comes before it.
bool EverySecond(pappl_system_t *system, void *)
{
    // Every printer is checked on each tick.
    papplSystemIteratePrinters(system, MarkUnreachable, nullptr);
    TendStateSave(system);  // takes no lock of PAPPL's
    // Returning true keeps the timer running.
    return true;
}

// The "Add Printer" page, used in place of PAPPL's when no Avahi daemon runs:
// it lists local devices and takes a network printer's address, but does not
// browse DNS-SD (PAPPL 1.3.1 aborts on that without the daemon).
struct DeviceChoice {
    // Connection that the option tags are written to.
    pappl_client_t *client;
    // URI to pre-select, i.e. the device from the last submitted form.
    std::string selected;
};

bool OfferDevice(const char *info, const char *uri, const char *id, void *data)
{
    auto *choice = static_cast<DeviceChoice *>(data);
    // The value packs the URI and the device ID with a bar, which AddPrinterPage splits at the
    // first bar; a null ID gives an empty one.
    papplClientHTMLPrintf(choice->client, "<option value=\"%s|%s\"%s>%s</option>", uri, id ? id : "",
                          choice->selected == uri ? " selected" : "", info);
    // False lets the listing continue to the next device.
    return false;
}

std::string NetworkPrinterUri(const char *address, std::string &problem)
{
    // A null address gives an empty host, which fails below with the hostname message.
    std::string host = address ? address : "";
    while (!host.empty() && host.back() == ' ')
        host.pop_back();
    while (!host.empty() && host.front() == ' ')
        host.erase(host.begin());
    int port = 9100;
    const size_t colon = host.rfind(':');
    // A port is split off only when this is the string's only colon and no ] follows it, so bare
    // IPv6 addresses keep their colons; e.g. printer.lan:9101 gives host printer.lan and port
    // 9101.
    if (colon != std::string::npos && host.find(']', colon) == std::string::npos && host.find(':') == colon) {
        char *end = nullptr;
        const long value = strtol(host.c_str() + colon + 1, &end, 10);
        // Rejects trailing non-digits, 0 and anything above 65535; e.g. "host:" parses as 0 and
        // fails.
        if (!end || *end || value <= 0 || value > 65535) {
            problem = "Bad port number.";
            return "";
        }
        port = static_cast<int>(value);
        host.erase(colon);
    }
    // An empty host is refused, as is any host containing characters that would break or change
    // the URI.
    if (host.empty() || host.find_first_of("/?#@ \"<>") != std::string::npos) {
        problem = "Please enter a hostname or IP address for the printer.";
        return "";
    }
    // Only checks that the name resolves; the addresses are freed unused, and the URI keeps the
    // name as typed.
    http_addrlist_t *list = httpAddrGetList(host.c_str(), AF_UNSPEC, "9100");
    if (!list) {
        problem = "Unable to look up that address.";
        return "";
    }
    httpAddrFreeList(list);
    char uri[1024];
    httpAssembleURI(HTTP_URI_CODING_ALL, uri, sizeof uri, "socket", nullptr, host.c_str(), port, "/");
    return uri;
}

// Returns true to keep the connection open.
bool AddPrinterPage(pappl_client_t *client, void *data)
{
    auto *system = static_cast<pappl_system_t *>(data);
    // On false, the page is not served here; true still keeps the connection.
    if (!papplClientHTMLAuthorize(client))
        return true;

    std::string status, name, device;
    if (papplClientGetMethod(client) == HTTP_STATE_POST) {
        cups_option_t *form = nullptr;
        const int count = papplClientGetForm(client, &form);
        // Zero fields means the body could not be read as a form.
        if (count == 0) {
            status = "Invalid form data.";
        } else if (!papplClientIsValidForm(client, count, form)) {
            status = "Invalid form submission.";
        } else {
            const char *value = cupsGetOption("printer_name", count, form);
            name = value ? value : "";
            value = cupsGetOption("device_uri", count, form);
            device = value ? value : "";
            std::string deviceId;
            // A device picked from the list arrives as uri|id; the ID, if any, is split off and
            // passed on at creation.
            if (const size_t bar = device.find('|'); bar != std::string::npos) {
                deviceId = device.substr(bar + 1);
                device.erase(bar);
            }
            // The Network Printer choice carries no URI of its own: the URI is built from the
            // hostname field, and any problem goes straight into status.
            if (device == "socket")
                device = NetworkPrinterUri(cupsGetOption("hostname", count, form), status);
            // The checks run in order, so only the first problem is reported.
            if (status.empty() && name.empty())
                status = "Please enter a printer name.";
            else if (status.empty() && device.empty())
                status = "Please select a device.";
            if (status.empty()) {
                // Uses the one driver registered in SystemCallback.
                pappl_printer_t *printer = papplPrinterCreate(system, 0, name.c_str(), kDrivers[0].name,
                                                              deviceId.empty() ? nullptr : deviceId.c_str(),
                                                              device.c_str());
                if (printer) {
                    char path[256];
                    papplPrinterGetPath(printer, nullptr, path, sizeof path);
                    // The form is freed here because this path returns before the common free
                    // below.
                    cupsFreeOptions(count, form);
                    papplClientRespondRedirect(client, HTTP_STATUS_FOUND, path);
                    return true;
                }
                // errno as left by papplPrinterCreate picks the message.
                status = errno == EEXIST   ? "A printer with that name already exists."
                         : errno == EINVAL ? "Printer names must start with a letter or underscore and cannot "
                                             "contain special characters."
                                           : strerror(errno);
            }
        }
        cupsFreeOptions(count, form);
    }

    // For a GET or a failed POST, the form is rendered again with status in the banner and the
    // name field refilled.
    if (!papplClientRespond(client, HTTP_STATUS_OK, nullptr, "text/html", 0, 0))
        return false;
    papplClientHTMLHeader(client, "Add Printer", 0);
    papplClientHTMLPuts(client, "<div class=\"content\"><div class=\"row\"><div class=\"col-12\">\n"
                                "<h1 class=\"title\">Add Printer</h1>\n");
    if (!status.empty())
        papplClientHTMLPrintf(client, "<div class=\"banner\">%s</div>\n", status.c_str());
    papplClientHTMLStartForm(client, papplClientGetURI(client), false);
    papplClientHTMLPrintf(client,
                          "<table class=\"form\"><tbody>\n"
                          "<tr><th><label for=\"printer_name\">Name:</label></th><td><input type=\"text\" "
                          "name=\"printer_name\" placeholder=\"Name of printer\" value=\"%s\" required></td></tr>\n"
                          "<tr><th><label for=\"device_uri\">Device:</label></th><td><select name=\"device_uri\" "
                          "id=\"device_uri\"><option value=\"\">Select Device</option>",
                          name.c_str());
    // The device picked before stays selected in the list.
    DeviceChoice choice{client, device};
    // DNS-SD devices are left out of the listing.
    papplDeviceList(PAPPL_DEVTYPE_ALL & ~PAPPL_DEVTYPE_DNS_SD, OfferDevice, &choice, papplLogDevice, system);
    papplClientHTMLPrintf(client,
                          "<option value=\"socket\">Network Printer</option></select></td></tr>\n"
                          "<tr><th><label for=\"hostname\">Hostname/IP Address:</label></th><td><input type=\"text\" "
                          "name=\"hostname\" id=\"hostname\" placeholder=\"IP address or hostname\"></td></tr>\n"
                          "<tr><th>Driver:</th><td>%s</td></tr>\n"
                          "<tr><th></th><td><input type=\"submit\" value=\"Add Printer\"></td></tr>\n"
                          "</tbody></table></form>\n"
                          "<p>Network printers are not looked for on this machine: no Avahi daemon runs. "
                          "Enter the printer's address.</p>\n"
                          "</div></div></div>\n",
                          kDrivers[0].description);
    papplClientHTMLFooter(client);
    return true;
}

// Treats null and empty strings alike as unset.
bool HasValue(const char *value) { return value && *value; }

}  // namespace

bool IsLoopbackName(const std::string &name)
{
    // Exact string match only: any other spelling of a loopback address counts as remote.
    return name == "localhost" || name == "127.0.0.1" || name == "[::1]" || name == "::1" || name == "ip6-localhost";
}

bool AvahiDaemonRuns()
{
    // Close-on-exec, so the probe socket is not inherited by child processes.
    const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    strncpy(address.sun_path, "/run/avahi-daemon/socket", sizeof address.sun_path - 1);
    // A successful connect to Avahi's socket is taken to mean the daemon runs; the socket is
    // closed either way.
    const bool ok = connect(s, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    close(s);
    return ok;
}

std::string DefaultStateFile()
{
    // Root keeps state under /var/lib; other users prefer XDG_CONFIG_HOME, then ~/.config, then
    // /tmp with the uid in the name.
    if (getuid() == 0)
        return std::string("/var/lib/") + kAppName + ".state";
    const char *config = getenv("XDG_CONFIG_HOME");
    if (HasValue(config))
        return std::string(config) + "/" + kAppName + ".state";
    const char *home = getenv("HOME");
    if (HasValue(home)) {
        mkdir((std::string(home) + "/.config").c_str(), 0700);
        return std::string(home) + "/.config/" + kAppName + ".state";
    }
    return std::string("/tmp/") + kAppName + std::to_string(getuid()) + ".state";
}

pappl_system_t *SystemCallback(int numOptions, cups_option_t *options, void *)
{
    const char *listen = cupsGetOption("listen-hostname", numOptions, options);
    const char *authService = cupsGetOption("auth-service", numOptions, options);
    const char *portText = cupsGetOption("server-port", numOptions, options);
    const char *spool = cupsGetOption("spool-directory", numOptions, options);
    const char *logFile = cupsGetOption("log-file", numOptions, options);
    const char *stateFile = cupsGetOption("state-file", numOptions, options);
    const char *hostName = cupsGetOption("server-hostname", numOptions, options);
    const char *adminGroup = cupsGetOption("admin-group", numOptions, options);

    // Loopback and the domain socket unless told otherwise; anything wider
    // must have administration behind a PAM login (PAPPL 1.3.1's single web
    // password accepts any password and is never used here).
    const std::string listenName = HasValue(listen) ? listen : "localhost";
    // Any name outside IsLoopbackName's list counts as reaching other machines.
    const bool remote = !IsLoopbackName(listenName);
    if (remote && !HasValue(authService)) {
        fprintf(stderr,
                "%s: listen-hostname=%s reaches other machines; give auth-service=SERVICE (a PAM service) so that "
                "administration needs a login.\n",
                kAppName, listenName.c_str());
        return nullptr;
    }

    // 0 when no server-port is given, which leaves the choice of port to PAPPL.
    int port = 0;
    if (HasValue(portText)) {
        char *end = nullptr;
        errno = 0;
        const long value = strtol(portText, &end, 10);
        // errno catches overflow and *end catches trailing text; an empty value never gets here,
        // because HasValue filters it out.
        if (errno || *end || value < 0 || value > 65535) {
            fprintf(stderr, "%s: bad server-port value '%s'.\n", kAppName, portText);
            return nullptr;
        }
        port = static_cast<int>(value);
    }

    // On loopback only, nothing crosses a network: no TLS (and so the printer's
    // URIs and uri-security-supported agree for local clients).
    pappl_soptions_t serverOptions = PAPPL_SOPTIONS_MULTI_QUEUE | PAPPL_SOPTIONS_WEB_INTERFACE | PAPPL_SOPTIONS_WEB_LOG;
    // TLS is dropped only for loopback listeners.
    if (!remote)
        serverOptions |= PAPPL_SOPTIONS_NO_TLS;
    const std::string spoolDirectory = HasValue(spool) ? spool : DefaultSpoolDirectory();
    // The log goes to stderr ("-") unless a log file is given.
    pappl_system_t *system =
        papplSystemCreate(serverOptions,
                          kAppName, port, "_print,_universal", spoolDirectory.c_str(), HasValue(logFile) ? logFile : "-",
                          LogLevel(cupsGetOption("log-level", numOptions, options)),
                          HasValue(authService) ? authService : nullptr, false);
    if (!system)
        return nullptr;

    papplSystemSetFooterHTML(system, kFooterHtml);
    if (HasValue(adminGroup))
        papplSystemSetAdminGroup(system, adminGroup);
    if (HasValue(hostName))
        papplSystemSetHostName(system, hostName);
    else if (!remote)
        papplSystemSetHostName(system, "localhost");  // the printer's URIs must work where it can be reached
    // Any private-server option, whatever its value, skips adding listeners; a failed listen
    // deletes the system before returning null.
    if (!cupsGetOption("private-server", numOptions, options) && !papplSystemAddListeners(system, listenName.c_str())) {
        fprintf(stderr, "%s: unable to listen on %s.\n", kAppName, listenName.c_str());
        papplSystemDelete(system);
        return nullptr;
    }

    // Registers one driver, kDrivers[0], which the Add Printer page also uses.
    papplSystemSetPrinterDrivers(system, 1, kDrivers, AutoAddCallback, PrinterCreated, DriverCallback, nullptr);
    AddDocumentFilters(system);
    // Both raster formats are routed to kStreamFormat through the same filter.
    papplSystemAddMIMEFilter(system, "image/pwg-raster", kStreamFormat, AwaitStreamedRun, nullptr);
    papplSystemAddMIMEFilter(system, "image/urf", kStreamFormat, AwaitStreamedRun, nullptr);
    // The custom page is added only without Avahi; otherwise PAPPL's own page is used.
    if (!AvahiDaemonRuns())
        papplSystemAddResourceCallback(system, "/addprinter", "text/html", AddPrinterPage, system);
    // Starts now and repeats every second.
    papplSystemAddTimerCallback(system, 0, 1, EverySecond, nullptr);

    const std::string state = HasValue(stateFile) ? stateFile : DefaultStateFile();
    // The main state file plus a companion named by appending .darkness.
    UseStateFiles(system, {state, state + ".darkness"});
    return system;
}

namespace {

bool PrintDevice(const char *info, const char *uri, const char *id, void *data)
{
    printf("%s\n", uri);
    // Verbose mode adds the info and device ID, each on its own indented line.
    if (*static_cast<bool *>(data))
        printf("    %s\n    %s\n", info, id ? id : "");
    // False continues the listing.
    return false;
}

void PrintDeviceError(const char *message, void *)
{
    printf("%s: %s\n", kAppName, message);
}

}  // namespace

int ListDevices(bool verbose)
{
    pappl_devtype_t types = PAPPL_DEVTYPE_ALL;
    if (!AvahiDaemonRuns()) {
        // Without Avahi, DNS-SD is dropped from the search and a note goes to stderr; the listing
        // still runs.
        types &= ~PAPPL_DEVTYPE_DNS_SD;
        fprintf(stderr, "%s: no Avahi daemon runs; network printers found through DNS-SD are not listed.\n",
                kAppName);
    }
    papplDeviceList(types, PrintDevice, &verbose, PrintDeviceError, nullptr);
    // Returns 0 whatever the listing found.
    return 0;
}

}  // namespace vx3000
