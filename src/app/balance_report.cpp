// The balance simulator's report: a CSV, a plain table and a chart that needs nothing but a browser.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "app/balance.hpp"

namespace oxbrine::app {

namespace {

// A level that no game reached gives 0 instead of a division by zero. The result is a fraction, so
// 3 won of 4 reached is 0.75; balanceTable multiplies it by 100 for its percentage.
double winRate(const LevelRow& r) {
    return r.reached ? double(r.won) / r.reached : 0.0;
}

// Works in one pass over the input, so the ampersands of the entities it adds are not escaped
// again. Quotes pass through unchanged, which suits text between tags, not attribute values.
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

// A round step for an axis up to `top`, about five ticks.
double tickStep(double top) {
    // The floor of 1 keeps log10 away from zero: a top of 0 gives raw 0.2 and a step of 0.2.
    const double raw = std::max(top, 1.0) / 5.0;
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    // Takes the first of 1, 2 or 5 times the power of ten that covers raw. For a top of 130, raw
    // is 26 and p is 10, so 10 and 20 are too small and the step is 50.
    for (double m : {1.0, 2.0, 5.0})
        if (m * p >= raw) return m * p;
    // Reached when raw lies above 5p: a top of 300 gives raw 60 and p 10, hence a step of 100.
    return 10.0 * p;
}

// One bar panel: a bar per level, optional whiskers above the bars.
void panel(std::string& svg, const std::vector<LevelRow>& rows, double top, double y0, double height,
           const std::string& heading, const char* colour, double (*bar)(const LevelRow&),
           double (*whisker)(const LevelRow&)) {
    constexpr double kLeft = 70, kWidth = 700;
    const double step = tickStep(top);
    // Rounds the axis up to whole steps, so 130 with step 50 ends at 150. The lower bound of one
    // step matters when top is 0, where the axis would have no length and y would divide by zero.
    const double axisTop = std::max(step, std::ceil(top / step) * step);
    // SVG's y grows downwards, so value 0 maps to y0 + height and axisTop maps to y0.
    const auto y = [&](double v) { return y0 + height - v / axisTop * height; };
    svg += fmt::format("<text x=\"{}\" y=\"{}\" font-size=\"15\" font-weight=\"bold\">{}</text>\n", kLeft,
                       y0 - 12, escaped(heading));
    // The small tolerance keeps the last tick when repeated addition of a step such as 0.2 drifts
    // just past axisTop.
    for (double v = 0; v <= axisTop + 1e-9; v += step) {
        svg += fmt::format("<line x1=\"{}\" y1=\"{:.1f}\" x2=\"{}\" y2=\"{:.1f}\" stroke=\"#ddd\"/>\n", kLeft,
                           y(v), kLeft + kWidth, y(v));
        svg += fmt::format("<text x=\"{}\" y=\"{:.1f}\" font-size=\"11\" text-anchor=\"end\">{:g}</text>\n",
                           kLeft - 6, y(v) + 4, v);
    }
    // Ten rows give slots of 70 units, each with a bar 42 wide and a gap of 14 on either side. The
    // minimum of 1 covers an empty report, which still gets its axes.
    const double slot = kWidth / double(std::max<size_t>(rows.size(), 1));
    for (size_t i = 0; i < rows.size(); ++i) {
        const double x = kLeft + slot * double(i);
        const double v = bar(rows[i]);
        // A rect is placed by its top edge, so its height is the distance from the bar's top down
        // to the baseline.
        svg +=
            fmt::format("<rect x=\"{:.1f}\" y=\"{:.1f}\" width=\"{:.1f}\" height=\"{:.1f}\" fill=\"{}\"/>\n",
                        x + slot * 0.2, y(v), slot * 0.6, y0 + height - y(v), colour);
        // A null whisker means that the panel has none. Otherwise a line runs from the top of the
        // bar to the whisker's value and ends in a short cap.
        if (whisker) {
            const double w = whisker(rows[i]), cx = x + slot * 0.5;
            svg += fmt::format(
                "<line x1=\"{0:.1f}\" y1=\"{1:.1f}\" x2=\"{0:.1f}\" y2=\"{2:.1f}\" stroke=\"#333\"/>"
                "<line x1=\"{3:.1f}\" y1=\"{2:.1f}\" x2=\"{4:.1f}\" y2=\"{2:.1f}\" stroke=\"#333\"/>\n",
                cx, y(v), y(w), cx - slot * 0.15, cx + slot * 0.15);
        }
        svg +=
            fmt::format("<text x=\"{:.1f}\" y=\"{:.1f}\" font-size=\"11\" text-anchor=\"middle\">{}</text>\n",
                        x + slot * 0.5, y0 + height + 15, rows[i].level);
        // This counts the games that reached the level, not those that won it.
        svg += fmt::format(
            "<text x=\"{:.1f}\" y=\"{:.1f}\" font-size=\"9\" fill=\"#777\" "
            "text-anchor=\"middle\">{} games</text>\n",
            x + slot * 0.5, y0 + height + 27, rows[i].reached);
    }
    // Drawn after the bars so that the baseline lies over their bottom edges.
    svg += fmt::format("<line x1=\"{0}\" y1=\"{1:.1f}\" x2=\"{2}\" y2=\"{1:.1f}\" stroke=\"#333\"/>\n", kLeft,
                       y0 + height, kLeft + kWidth);
    svg += fmt::format("<text x=\"{}\" y=\"{:.1f}\" font-size=\"11\" text-anchor=\"middle\">level</text>\n",
                       kLeft + kWidth / 2, y0 + height + 42);
}

}  // namespace

// The header names and the format arguments must stay in the same order. The win rate is written
// as a fraction with three decimals, such as 0.750.
std::string balanceCsv(const std::vector<LevelRow>& rows) {
    std::string csv =
        "level,target,reached,won,win_rate,shots_median,shots_p90,loses_per_game,highest_cube\n";
    for (const auto& r : rows)
        csv += fmt::format("{},{},{},{},{:.3f},{},{},{:.3f},{}\n", r.level, r.target, r.reached, r.won,
                           winRate(r), r.shotsMedian, r.shotsP90, r.losesPerGame, r.highestCube);
    return csv;
}

// Both format strings use the same column widths, which keeps the headings over their figures;
// change them together.
std::string balanceTable(const std::vector<LevelRow>& rows) {
    std::string t = fmt::format("{:>5} {:>7} {:>7} {:>6} {:>9} {:>6} {:>8} {:>8}\n", "level", "target",
                                "reached", "win %", "shots med", "p90", "loses", "highest");
    for (const auto& r : rows)
        t += fmt::format("{:>5} {:>7} {:>7} {:>6.1f} {:>9} {:>6} {:>8.2f} {:>8}\n", r.level, r.target,
                         r.reached, 100.0 * winRate(r), r.shotsMedian, r.shotsP90, r.losesPerGame,
                         r.highestCube);
    return t;
}

// Finds the scale of each panel first, then stacks the two on a fixed canvas: plots from y 70 to
// 290 and from 380 to 580, with room below each for its labels.
std::string balanceSvg(const std::vector<LevelRow>& rows, const std::string& title) {
    double shotsTop = 0, losesTop = 0;
    for (const auto& r : rows) {
        // The whisker reaches to the 90th percentile, so that value, not the median, sets the
        // height of the axis.
        shotsTop = std::max(shotsTop, double(r.shotsP90));
        losesTop = std::max(losesTop, r.losesPerGame);
    }
    std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"800\" height=\"660\" viewBox=\"0 0 800 660\" "
        "font-family=\"sans-serif\">\n<rect width=\"800\" height=\"660\" fill=\"white\"/>\n";
    svg += fmt::format("<text x=\"400\" y=\"24\" font-size=\"13\" text-anchor=\"middle\">{}</text>\n",
                       escaped(title));
    panel(
        svg, rows, shotsTop, 70, 220, "Shots to the target (bar: median of games won, line: 90th percentile)",
        "#4a7fc1", [](const LevelRow& r) { return double(r.shotsMedian); },
        [](const LevelRow& r) { return double(r.shotsP90); });
    panel(
        svg, rows, std::max(losesTop, 0.1), 380, 200, "Loses per game at the level", "#c8553d",
        [](const LevelRow& r) { return r.losesPerGame; }, nullptr);
    svg += "</svg>\n";
    return svg;
}

}  // namespace oxbrine::app
