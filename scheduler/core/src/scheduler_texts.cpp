/*
 * Maps each scheduler note to its fixed message, in English or in Russian by the flag.
 */
#include "pelmar/scheduler/scheduler_texts.h"

namespace pelmar::scheduler {

std::string_view noteText(SchedulerNote note, bool english) {
    // Each named note returns from its own case, so adding a note needs a case here as well.
    switch (note) {
        case SchedulerNote::Waiting:
            return english ? "Waiting for the next task." : "Ожидание следующего задания.";
        case SchedulerNote::PortBusy:
            return english ? "The modem's port is busy; the task waits for it."
                           : "Порт модема занят; задание ждёт его освобождения.";
        case SchedulerNote::StartFailed:
            return english ? "The console did not start; trying again in a minute."
                           : "Консоль не запустилась; повтор через минуту.";
        case SchedulerNote::ListDamaged:
            return english ? "The task list Tl.dat is damaged and was left as it is."
                           : "Список заданий Tl.dat повреждён и оставлен без изменений.";
        case SchedulerNote::ConsoleRunning:
            return english ? "The console is running and sends the tasks itself."
                           : "Консоль запущена и сама отправляет задания.";
    }
    // Reached only for a value outside the named notes; the empty view makes the host print no
    // text after its prefix.
    return {};
}

}  // namespace pelmar::scheduler
