#pragma once

#include "ViewFixture.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <memory>
#include <stdexcept>

namespace lumatra::testing {

// One view over the fixture's controller, shown at the window's design size,
// and the controller brought into the states a user sees. The view goes
// before the controller.
template <typename View>
class ViewHarness : public ViewFixture {
protected:
    MirrorModel& model() { return viewModel(); }
    QString text(const char* key) { return model().text(QLatin1String(key)); }

    virtual std::unique_ptr<View> makeView() = 0;

    View& view()
    {
        if (!view_) {
            view_ = makeView();
            view_->resize(480, 435);
            view_->show();
        }
        return *view_;
    }

    // A fresh controller (and view) in `language`, for the next case of a table.
    void restart(InterfaceLanguage language = InterfaceLanguage::english)
    {
        view_.reset();
        model_.reset();
        clearSettings();
        storeSetting(QStringLiteral("interfaceLanguage"), language.rawValue());
    }

    // The mirror ends with a failure the controller gives up on ("error.mirror").
    void failMirror()
    {
        startMirror(model());
        tools_->endLastMirror(1, "ERROR: Video encoder failed\n");
        settle();
    }

    // The widget named `name`; the test fails when there is none.
    template <typename W = QWidget>
    W& find(const char* name)
    {
        auto* widget = view().template findChild<W*>(QLatin1String(name));
        if (!widget) {
            ADD_FAILURE() << "no widget named " << name;
            throw std::runtime_error(name);
        }
        return *widget;
    }

    bool shown(const char* name) { return find(name).isVisibleTo(&view()); }

    // The view made the active window, so focus moves as a user would see it.
    ::testing::AssertionResult activated()
    {
        view().activateWindow();
        if (QTest::qWaitForWindowActive(&view()))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the view never became the active window";
    }

    std::unique_ptr<View> view_;
};

} // namespace lumatra::testing
