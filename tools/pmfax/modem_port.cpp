/*
 * Picks the serial device the voice and fax commands may open, and words the engine's modem
 * errors. modemDevice first requires either an explicit device or a configured port, as
 * portConfigured judges it. It then checks, in order, that the path exists, that it is a character
 * device and that no lock holder owns it. Each refusal is printed at once and yields nothing.
 * modemFailure builds the message after the engine has worked on that device.
 */
#include "modem_port.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "messages.h"
#include "pelmar/line/port_lock.h"
#include "pelmar/platform/settings.h"
#include "pelmar/platform/status.h"

namespace pmfax {

bool portConfigured(const pelmar::Settings& settings) {
    namespace s = pelmar::setting;
    // A ComPort key present in the settings file counts by itself. Otherwise the port number is
    // looked up in the registry's ports section, so port 3 is looked up as "COM3".
    if (settings.file().value(s::ComPort.section, s::ComPort.key))
        return true;
    std::string name = "COM" + std::to_string(settings.get(s::ComPort));
    return settings.config().registry().value(pelmar::registry::kPortsSection, name).has_value();
}

std::optional<std::filesystem::path> modemDevice(const pelmar::Settings& settings,
                                                 const std::string& device) {
    if (device.empty() && !portConfigured(settings)) {
        complain(
            say("no modem configured: name its port with \"pmfax setup --port DEVICE\" "
                "(e.g. /dev/ttyACM0) or give --device DEVICE",
                "модем не настроен: укажите его порт командой \"pmfax setup --port "
                "УСТРОЙСТВО\" (например, /dev/ttyACM0) или параметром --device УСТРОЙСТВО"));
        return std::nullopt;
    }
    std::filesystem::path path =
        device.empty() ? std::filesystem::path(pelmar::portDevicePath(
                             settings.config(), settings.get(pelmar::setting::ComPort)))
                       : std::filesystem::path(device);
    struct stat info {};
    // stat follows symlinks, so a link to the tty passes, and errno supplies the printed reason.
    if (::stat(path.c_str(), &info) != 0) {
        complain(say("port error: ", "ошибка порта: ") + printable(path.string()) + ": " +
                 systemReason(errno));
        return std::nullopt;
    }
    if (!S_ISCHR(info.st_mode)) {
        complain(say("port error: ", "ошибка порта: ") +
                 printable(failureText({pelmar::FailureKind::notSerialDevice, path.string()})));
        return std::nullopt;
    }
    // When a lock holder is found, the device is refused and the holder is named in the message.
    if (auto holder = pelmar::line::portLockHolder(path, pelmar::line::PortLockFolders{})) {
        complain(
            say("port busy: ", "порт занят: ") +
            printable(failureText({pelmar::FailureKind::portInUse, path.string(), 0, *holder})));
        return std::nullopt;
    }
    return path;
}

std::string modemFailure(const std::string& engineError, const std::filesystem::path& device,
                         const std::string& fallback) {
    const std::string name = printable(device.string());
    // There are three forms. With no engine text the result is "/dev/ttyACM0: " plus the fallback;
    // engine text that already names the device is kept as it is; otherwise the device is
    // appended, as in "no answer (/dev/ttyACM0)".
    if (engineError.empty())
        return name + ": " + fallback;
    if (engineError.find(device.string()) != std::string::npos)
        return printable(engineError);
    return printable(engineError) + " (" + name + ")";
}

}  // namespace pmfax
