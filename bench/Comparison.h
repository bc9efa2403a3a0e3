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

    // Prints both medians and the closing "ratio NAME OURS REF RATIO" line.
    void report() const
    {
        const double ours = median(ours_);
        const double reference = median(reference_);
        std::printf("%s: ours median %.3f %s over %zu runs, reference median %.3f %s over %zu runs\n",
                    name_.c_str(), ours, unit_.c_str(), ours_.size(), reference, unit_.c_str(),
                    reference_.size());
        std::printf("ratio %s %.3f %.3f %.3f\n", name_.c_str(), ours, reference,
                    reference > 0 ? ours / reference : 0.0);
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
