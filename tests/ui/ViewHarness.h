#pragma once

#include "support/ControllerScene.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace lumatra::testing {

// One view over a scene's controller, shown at the window's design size.
// The view goes before the controller.
template <typename View>
class ViewHarness : public ::testing::Test {
protected:
    MirrorModel& model() { return scene().model(); }
    ControllerScene& scene() { return *scene_; }
    // A fresh controller (and view), for the next case of a table.
    void restart(InterfaceLanguage language = InterfaceLanguage::english)
    {
        view_.reset();
        scene_ = std::make_unique<ControllerScene>(language);
    }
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

    std::unique_ptr<ControllerScene> scene_ = std::make_unique<ControllerScene>();
    std::unique_ptr<View> view_;
};

} // namespace lumatra::testing
