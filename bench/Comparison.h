#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace lumatra::bench {

// Samples of our figure and of its reference, taken interleaved in one run:
// the machines are shared and noisy, so only the ratio of the two medians
// measured side by side means something.
class Comparison {
public:
    explicit Comparison(std::string name, std::string unit = "ms")
        : name_(std::move(name)), unit_(std::move(unit))
    {
    }

    // Takes `runs` samples of each, alternating which goes first.
    template <typename Ours, typename Reference>
    void interleave(int runs, Ours&& ours, Reference&& reference)
    {
        for (int i = 0; i < runs; ++i) {
            if (i % 2) {
                addOurs(ours());
                addReference(reference());
            } else {
                addReference(reference());
                addOurs(ours());
            }
        }
    }

    void addOurs(double value) { ours_.push_back(value); }
    void addReference(double value) { reference_.push_back(value); }

    static double median(std::vector<double> values)
    {
        if (values.empty())
            return 0;
        std::sort(values.begin(), values.end());
        const size_t mid = values.size() / 2;
        return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
    }

    // The value below which `fraction` of the samples lie, interpolated
    // between the two nearest (fraction 0.5 is the median).
    static double percentile(std::vector<double> values, double fraction)
    {
        if (values.empty())
            return 0;
        std::sort(values.begin(), values.end());
        const double at = fraction * static_cast<double>(values.size() - 1);
        const auto below = static_cast<size_t>(at);
        const size_t above = std::min(below + 1, values.size() - 1);
        return values[below] + (at - static_cast<double>(below)) * (values[above] - values[below]);
    }

    // Prints both medians with the 25th-75th percentile of each side, then the
    // closing "ratio NAME OURS REF RATIO" line with the spread beside it: the
    // ratio of the two quartile bounds crossed (ours' 25th over the
    // reference's 75th, and the other way round), so a reader can tell a
    // change from noise.
    void report() const
    {
        const double ours = median(ours_);
        const double reference = median(reference_);
        const double ours25 = percentile(ours_, 0.25);
        const double ours75 = percentile(ours_, 0.75);
        const double reference25 = percentile(reference_, 0.25);
        const double reference75 = percentile(reference_, 0.75);
        std::printf("%s: ours median %.3f %s (25-75%%: %.3f-%.3f) over %zu runs, reference median "
                    "%.3f %s (25-75%%: %.3f-%.3f) over %zu runs\n",
                    name_.c_str(), ours, unit_.c_str(), ours25, ours75, ours_.size(), reference,
                    unit_.c_str(), reference25, reference75, reference_.size());
        const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
        std::printf("ratio %s %.3f %.3f %.3f spread %.3f-%.3f\n", name_.c_str(), ours, reference,
                    ratio(ours, reference), ratio(ours25, reference75), ratio(ours75, reference25));
        std::fflush(stdout);
    }

private:
    std::string name_;
    std::string unit_;
    std::vector<double> ours_;
    std::vector<double> reference_;
};

template <typename F>
double millisecondsOf(F&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

} // namespace lumatra::bench
