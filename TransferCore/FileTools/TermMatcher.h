#pragma once

// The test of a content search: whether a term occurs in a text (UTF-16). A plain term is looked for with ICU
// string search under the user's collation, at secondary strength when case is ignored (case ignored,
// accents kept) and tertiary otherwise; a term made only of characters the collation ignores is looked for
// as it stands. A regular expression (ICU syntax, compiled once) looks for its first match over the whole
// text, case-insensitive when case is ignored, `^` and `$` at the text's ends; it polls the stop token while
// it runs and gives up after a time limit, so no pattern can hold a search for long.
//
// One matcher serves one thread: it holds ICU objects that must not be shared.

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

struct URegularExpression;
struct UStringSearch;

namespace corvane {

class TermMatcher {
public:
    enum class Kind { text, expression };
    enum class Case { sensitive, ignored };
    enum class Outcome { found, notFound, stopped, tooSlow };
    // Whether plain stretches of a text may be compared by code units rather than by the collation search
    // (the answer is the same; `never` is for checking that it is).
    enum class Shortcut { allowed, never };

    // The time an expression may take over one text, in ICU's steps of the match engine (each some
    // thousands of instructions; about a second on today's machines).
    static constexpr int expressionTimeLimit = 6'000;

    // None when `term` is an expression that does not compile.
    static std::unique_ptr<TermMatcher> make(std::string_view term, Kind kind, Case letterCase,
                                             Shortcut shortcut = Shortcut::allowed);

    ~TermMatcher();
    TermMatcher(const TermMatcher &) = delete;
    TermMatcher &operator=(const TermMatcher &) = delete;

    // Blocks. Whether the term occurs in `text`; an expression that is stopped or runs out of time says so.
    Outcome test(std::u16string_view text, std::stop_token stop);
    // The same for UTF-8 text, ill-formed sequences read as U+FFFD.
    Outcome test(std::string_view text, std::stop_token stop);

private:
    struct ExpressionCloser {
        void operator()(URegularExpression *expression) const;
    };
    struct SearchCloser {
        void operator()(UStringSearch *search) const;
    };

    TermMatcher() = default;

    bool searches(std::u16string_view text);
    Outcome testPlainRuns(std::u16string_view text, std::size_t joinReach);

    std::u16string term_;
    std::unique_ptr<URegularExpression, ExpressionCloser> expression_;
    std::unique_ptr<UStringSearch, SearchCloser> search_; // none for an expression or an ignorable term
    // Set when plain runs of the text are compared by code units (see testPlainRuns).
    std::optional<std::size_t> joinReach_;
    bool ignoresCase_ = false;
};

} // namespace corvane
