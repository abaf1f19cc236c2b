#include "run/time_of_day.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace console {

namespace {
constexpr double kDay = 86400;
}  // namespace

double SystemClock::SecondsSinceMidnight() {
    // The coarse clock is read from memory the kernel shares with us, without a system call;
    // its few milliseconds of resolution are far finer than the hundredths we report. A C
    // library that knows the name but not the clock (Emscripten's) refuses it.
    timespec now{};
#if defined(CLOCK_REALTIME_COARSE)
    if (clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0)
#endif
        clock_gettime(CLOCK_REALTIME, &now);
    const long long second = now.tv_sec;
    long long into_day = second - midnight_epoch_;
    // Ask for the local offset again every minute (daylight saving) and at every midnight.
    if (second >= next_check_ || into_day < 0 || into_day >= 86400) {
        const std::time_t t = static_cast<std::time_t>(second);
        std::tm local{};
        localtime_r(&t, &local);
        // A leap second (tm_sec 60) stays in the day's last second.
        into_day = std::min(local.tm_hour * 3600LL + local.tm_min * 60LL + local.tm_sec, 86399LL);
        midnight_epoch_ = second - into_day;
        next_check_ = second + 60;
    }
    const long long hundredths = now.tv_nsec / 10000000;
    return static_cast<double>(into_day) + static_cast<double>(hundredths) / 100.0;
}

double TimeOfDay::Read() {
    if (!simulated_)
        return system_.SecondsSinceMidnight();
    const double reading = next_;
    // The step is 0 or forward and large enough to move the clock (kLeastClockStep, options.h);
    // fmod is exact, so the clock wraps at midnight to what is left over.
    next_ = std::fmod(next_ + step_, kDay);
    return reading;
}

}  // namespace console
