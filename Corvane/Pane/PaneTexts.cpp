/*
 * Builds messages for the user: translated() looks a text up and fills its numbered markers, and
 * summary() picks a plural form and passes it the count and the joined lines.
 */
#include "Corvane/Pane/PaneTexts.h"

#include "TransferCore/Listing/CountText.h"

#include <QCoreApplication>

#include <cctype>
#include <vector>

namespace corvane::PaneTexts {

std::string translated(const char *key, std::initializer_list<std::string_view> values)
{
    const std::string text = QCoreApplication::translate("PaneModel", key).toStdString();
    const std::vector<std::string_view> fill(values);
    std::string result;
    result.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '%' && at + 1 < text.size() &&
            std::isdigit(static_cast<unsigned char>(text[at + 1]))) {
            std::size_t end = at + 1;
            std::size_t number = 0;
            // Takes all digits, so %12 is marker 12 and not %1 before a "2". Stopping once the
            // number reaches 100 keeps it below 1000, so it cannot overflow.
            while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])) && number < 100)
                number = number * 10 + static_cast<std::size_t>(text[end++] - '0');
            if (number >= 1 && number <= fill.size()) {
                result += fill[number - 1];
                // The loop's own increment then lands just behind the marker.
                at = end - 1;
                continue;
            }
        }
        // For %0 or a marker beyond the values, only the "%" is copied here; its digits follow in
        // the next rounds.
        result += text[at];
    }
    return result;
}

std::string summary(const char *one, const char *other, const std::vector<std::string> &lines)
{
    std::string joined;
    for (const std::string &line : lines) {
        if (!joined.empty())
            joined += "; ";
        joined += line;
    }
    return translated(pluralForm(static_cast<std::int64_t>(lines.size()), one, other).data(),
                      {std::to_string(lines.size()), joined});
}

std::string failureLine(std::string_view name, std::string_view failure)
{
    std::string line(name);
    line += ": ";
    line += failure;
    return line;
}

} // namespace corvane::PaneTexts
