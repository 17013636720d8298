#pragma once

// The banners at the top of the main window: one place for each message of the application, always in the
// same order, each shown only while its message is set. A place stays empty until the model that owns its
// message is given to it; what the banner shows is read again whenever that model says it changed, and its
// "Dismiss" clears the message in the model. Which places warn is fixed here. A banner dismissed while it has
// the keyboard (its "Dismiss" reached by Tab, its text clicked) reports keyboardLeft(), as its going leaves
// the keyboard nowhere in particular. GUI thread only.

#include "Corvane/MainWindow/Banner.h"

#include <QWidget>

#include <array>
#include <functional>
#include <optional>

namespace corvane {

class BannerColumn : public QWidget {
    Q_OBJECT
public:
    // The places, top to bottom.
    enum class Place {
        startupError,      // the application's start-up failure (warning)
        queueNotice,       // the queue's notice
        profilesMessage,   // the saved servers' message
        connectionMessage, // the connections' message (warning)
        previewMessage,    // the previews' message (warning)
        notice,            // the application's notice
    };
    static constexpr std::size_t placeCount = 6;

    // Where a place's message comes from: the text now (none while unset), and how to clear it.
    struct Source {
        std::function<std::optional<QString>()> text;
        std::function<void()> clear;
    };

    explicit BannerColumn(QWidget *parent = nullptr);

    static Banner::Style style(Place place);

    // Shows `source` in `place` from now on, read again on every `changed` of `sender`.
    template <typename Sender, typename Signal>
    void follow(Place place, const Sender *sender, Signal changed, Source source)
    {
        setSource(place, std::move(source));
        connect(sender, changed, this, [this, place] { refresh(place); });
    }

    Banner *banner(Place place) const { return banners_[index(place)]; }

    // Reads the place's message again.
    void refresh(Place place);

signals:
    // A banner that had the keyboard was dismissed.
    void keyboardLeft();

private:
    static std::size_t index(Place place) { return static_cast<std::size_t>(place); }
    void setSource(Place place, Source source);

    std::array<Banner *, placeCount> banners_{};
    std::array<Source, placeCount> sources_;
};

} // namespace corvane
