#include "TransferCore/FileTools/FileComparison.h"

#include "TransferCore/FileTools/ReaderClosing.h"
#include "TransferCore/TransferError.h"
#include "TransferCore/UnicodeText.h"

#include <algorithm>
#include <unordered_map>

namespace corvane {

namespace {

std::optional<std::int64_t> sizeOf(const std::string &path, FileService &service, const std::stop_token &stop)
{
    try {
        return service.stat(path, stop).size;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

const char *const stoppedReason = "the comparison was stopped";

// A reader's pending bytes: what was read and not compared yet.
struct Pending {
    Bytes bytes;
    std::size_t start = 0;
    std::size_t size() const { return bytes.size() - start; }
    const std::uint8_t *data() const { return bytes.data() + start; }
};

std::vector<std::string_view> linesOf(std::string_view text)
{
    std::vector<std::string_view> lines;
    for (;;) {
        const auto feed = text.find('\n');
        if (feed == std::string_view::npos) {
            lines.push_back(text);
            return lines;
        }
        lines.push_back(text.substr(0, feed));
        text.remove_prefix(feed + 1);
    }
}

// The shortest edit script of a[aLo, aHi) into b[bLo, bHi), as marks on the removed positions of `a` and the
// inserted positions of `b`: Myers' middle snake splits each problem into two halves of about half the
// differences each, so only two vectors of (N + M) integers are ever held.
class EditScript {
public:
    EditScript(const std::vector<int> &a, const std::vector<int> &b)
        : a_(a), b_(b), removed(a.size(), false), inserted(b.size(), false)
    {
        const std::size_t most = a.size() + b.size() + 2;
        forward_.resize(2 * most + 2);
        backward_.resize(2 * most + 2);
        compare(0, static_cast<long>(a.size()), 0, static_cast<long>(b.size()));
    }

private:
    const std::vector<int> &a_;
    const std::vector<int> &b_;
    std::vector<long> forward_;
    std::vector<long> backward_;

public:
    std::vector<bool> removed;
    std::vector<bool> inserted;

private:
    void compare(long aLo, long aHi, long bLo, long bHi)
    {
        while (aLo < aHi && bLo < bHi && a_[aLo] == b_[bLo])
            ++aLo, ++bLo;
        while (aLo < aHi && bLo < bHi && a_[aHi - 1] == b_[bHi - 1])
            --aHi, --bHi;
        if (aLo == aHi) {
            std::fill(inserted.begin() + bLo, inserted.begin() + bHi, true);
            return;
        }
        if (bLo == bHi) {
            std::fill(removed.begin() + aLo, removed.begin() + aHi, true);
            return;
        }
        const auto [x, y] = middleSnake(aLo, aHi, bLo, bHi);
        compare(aLo, x, bLo, y);
        compare(x, aHi, y, bHi);
    }

    // The furthest x a path of d differences reaches on diagonal k (x - y) of an n by m box, from what `v`
    // holds for d - 1 (-1: no such path inside the box), before the diagonal's run of equal lines.
    static long furthest(const std::vector<long> &v, long offset, long k, long d, long n, long m)
    {
        long best = -1;
        if (k != -d && v[offset + k - 1] >= 0 && v[offset + k - 1] + 1 <= n)
            best = v[offset + k - 1] + 1; // one line of `a` removed
        if ((k == -d || k != d) && v[offset + k + 1] >= 0 && v[offset + k + 1] - k <= m)
            best = std::max(best, v[offset + k + 1]); // one line of `b` inserted
        return best;
    }

    // A point (x, y) on a shortest edit path of the box that splits it into two smaller problems of about
    // half the differences each. Both ends of the box differ (the caller trimmed them), so there are at least
    // two differences and neither half is the whole box.
    std::pair<long, long> middleSnake(long aLo, long aHi, long bLo, long bHi)
    {
        const long n = aHi - aLo;
        const long m = bHi - bLo;
        const long delta = n - m;
        const bool odd = (delta & 1) != 0;
        const long most = (n + m + 1) / 2;
        const long offset = most + 1;
        // forward_[offset + k]: the furthest x on diagonal k from the top left; backward_: the same from the
        // bottom right, in the reversed box, where diagonal k is the forward diagonal delta - k.
        std::fill(forward_.begin(), forward_.begin() + 2 * offset + 1, -1);
        std::fill(backward_.begin(), backward_.begin() + 2 * offset + 1, -1);
        forward_[offset + 1] = 0;
        backward_[offset + 1] = 0;
        for (long d = 0; d <= most; ++d) {
            for (long k = -d; k <= d; k += 2) {
                long x = furthest(forward_, offset, k, d, n, m);
                forward_[offset + k] = x;
                if (x < 0)
                    continue;
                long y = x - k;
                while (x < n && y < m && a_[aLo + x] == b_[bLo + y])
                    ++x, ++y;
                forward_[offset + k] = x;
                // Meets a path of d - 1 differences from the other end on the same diagonal.
                const long back = delta - k;
                if (odd && back >= -(d - 1) && back <= d - 1 && backward_[offset + back] >= 0 &&
                    x + backward_[offset + back] >= n)
                    return {aLo + x, bLo + y};
            }
            for (long k = -d; k <= d; k += 2) {
                long x = furthest(backward_, offset, k, d, n, m);
                backward_[offset + k] = x;
                if (x < 0)
                    continue;
                long y = x - k;
                while (x < n && y < m && a_[aHi - 1 - x] == b_[bHi - 1 - y])
                    ++x, ++y;
                backward_[offset + k] = x;
                const long front = delta - k;
                if (!odd && front >= -d && front <= d && forward_[offset + front] >= 0 &&
                    x + forward_[offset + front] >= n)
                    return {aHi - x, bHi - y};
            }
        }
        // Not reached: paths from both ends always meet by then.
        return {aLo + n / 2, bLo + m / 2};
    }
};

} // namespace

FileComparison::Verdict FileComparison::compareBytes(const std::string &leftPath, FileService &left,
                                                     const std::string &rightPath, FileService &right,
                                                     std::size_t chunkSize, const Progress &progress,
                                                     std::stop_token stop)
{
    const auto leftSize = sizeOf(leftPath, left, stop);
    const auto rightSize = sizeOf(rightPath, right, stop);
    if (leftSize && rightSize && *leftSize != *rightSize)
        return Verdict::differentSizes(leftSize, rightSize);

    std::unique_ptr<ByteReader> openedLeft;
    try {
        openedLeft = left.openReader(leftPath, 0, stop);
    } catch (const std::exception &) {
        return Verdict::notCompared(leftPath + " could not be read");
    }
    std::unique_ptr<ByteReader> openedRight;
    try {
        openedRight = right.openReader(rightPath, 0, stop);
    } catch (const std::exception &) {
        openedLeft->close();
        return Verdict::notCompared(rightPath + " could not be read");
    }
    // Closed in the background, left first, however the comparison ends.
    const ReaderScope leftReader(std::move(openedLeft));
    const ReaderScope rightReader(std::move(openedRight));
    if (stop.stop_requested())
        return Verdict::notCompared(stoppedReason);

    std::int64_t compared = 0;
    Pending pendingLeft;
    Pending pendingRight;
    for (;;) {
        try {
            if (pendingLeft.size() == 0)
                pendingLeft = {leftReader->read(chunkSize, stop), 0};
            if (pendingRight.size() == 0)
                pendingRight = {rightReader->read(chunkSize, stop), 0};
        } catch (const TransferError &error) {
            if (error.category() == TransferErrorCategory::cancelled && stop.stop_requested())
                return Verdict::notCompared(stoppedReason);
            return Verdict::notCompared("one of the files stopped being readable partway through");
        } catch (const std::exception &) {
            return Verdict::notCompared("one of the files stopped being readable partway through");
        }
        if (pendingLeft.size() == 0 && pendingRight.size() == 0)
            return Verdict::identical(Method::bytes);
        if (pendingLeft.size() == 0 || pendingRight.size() == 0)
            return Verdict::firstDifference(compared);
        const std::size_t run = std::min(pendingLeft.size(), pendingRight.size());
        const auto [leftEnd, rightEnd] =
            std::mismatch(pendingLeft.data(), pendingLeft.data() + run, pendingRight.data());
        if (leftEnd != pendingLeft.data() + run)
            return Verdict::firstDifference(compared + (leftEnd - pendingLeft.data()));
        compared += static_cast<std::int64_t>(run);
        if (progress)
            progress(compared);
        pendingLeft.start += run;
        pendingRight.start += run;
        if (stop.stop_requested())
            return Verdict::notCompared(stoppedReason);
    }
}

bool FileComparison::onlyLineEndingsDiffer(std::string_view left, std::string_view right)
{
    if (!isValidUtf8(left) || !isValidUtf8(right) || left == right)
        return false;
    const auto unified = [](std::string_view text) {
        std::string result;
        result.reserve(text.size());
        for (std::size_t at = 0; at < text.size(); ++at) {
            if (text[at] != '\r') {
                result += text[at];
                continue;
            }
            result += '\n';
            if (at + 1 < text.size() && text[at + 1] == '\n')
                ++at;
        }
        return result;
    };
    return unified(left) == unified(right);
}

std::optional<std::vector<FileComparison::Row>>
FileComparison::lineRows(std::string_view left, std::string_view right, std::size_t limit)
{
    const std::vector<std::string_view> leftLines = linesOf(left);
    const std::vector<std::string_view> rightLines = linesOf(right);

    // Each distinct line (by its composed form) gets a number; lines are compared by number from here on.
    std::unordered_map<std::string, int> numbers;
    const auto numbered = [&numbers](const std::vector<std::string_view> &lines) {
        std::vector<int> result;
        result.reserve(lines.size());
        for (const auto line : lines)
            result.push_back(
                numbers.try_emplace(toNFC(line), static_cast<int>(numbers.size())).first->second);
        return result;
    };
    const std::vector<int> leftNumbers = numbered(leftLines);
    const std::vector<int> rightNumbers = numbered(rightLines);

    std::size_t prefix = 0;
    while (prefix < leftNumbers.size() && prefix < rightNumbers.size() &&
           leftNumbers[prefix] == rightNumbers[prefix])
        ++prefix;
    std::size_t suffix = 0;
    while (suffix < leftNumbers.size() - prefix && suffix < rightNumbers.size() - prefix &&
           leftNumbers[leftNumbers.size() - 1 - suffix] == rightNumbers[rightNumbers.size() - 1 - suffix])
        ++suffix;
    const std::vector<int> leftMiddle(leftNumbers.begin() + static_cast<long>(prefix),
                                      leftNumbers.end() - static_cast<long>(suffix));
    const std::vector<int> rightMiddle(rightNumbers.begin() + static_cast<long>(prefix),
                                       rightNumbers.end() - static_cast<long>(suffix));
    if (leftMiddle.size() > limit || rightMiddle.size() > limit)
        return std::nullopt;

    std::vector<Row> rows;
    rows.reserve(leftLines.size() + rightLines.size());
    const auto append = [&rows](Row::Change change, std::optional<int> leftNumber,
                                std::optional<int> rightNumber, std::string_view text) {
        rows.push_back({static_cast<int>(rows.size()), change, leftNumber, rightNumber, std::string(text)});
    };
    for (std::size_t k = 0; k < prefix; ++k)
        append(Row::Change::same, static_cast<int>(k + 1), static_cast<int>(k + 1), leftLines[k]);

    const EditScript script(leftMiddle, rightMiddle);
    std::size_t i = 0;
    std::size_t k = 0;
    for (;;) {
        while (i < leftMiddle.size() && script.removed[i]) {
            append(Row::Change::removed, static_cast<int>(prefix + i + 1), std::nullopt,
                   leftLines[prefix + i]);
            ++i;
        }
        if (i == leftMiddle.size() && k == rightMiddle.size())
            break;
        if (k < rightMiddle.size() && script.inserted[k]) {
            append(Row::Change::added, std::nullopt, static_cast<int>(prefix + k + 1),
                   rightLines[prefix + k]);
            ++k;
            continue;
        }
        append(Row::Change::same, static_cast<int>(prefix + i + 1), static_cast<int>(prefix + k + 1),
               leftLines[prefix + i]);
        ++i;
        ++k;
    }

    for (std::size_t l = 0; l < suffix; ++l) {
        const std::size_t leftAt = leftLines.size() - suffix + l;
        append(Row::Change::same, static_cast<int>(leftAt + 1),
               static_cast<int>(rightLines.size() - suffix + l + 1), leftLines[leftAt]);
    }
    return rows;
}

} // namespace corvane
