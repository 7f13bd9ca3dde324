#pragma once

#include "shared/widgets/progress_ring.h"

#include <QPushButton>

namespace lumaret {

// A full-width action button that, while its request runs, is disabled and shows a white busy
// ring in place of its label. Colours and fonts are the caller's (style sheet, font).
class LoadingButton : public QPushButton {
    Q_OBJECT
public:
    LoadingButton(int height, int indicatorSize, QWidget* parent = nullptr);

    // Loading: disabled, no label, the ring shows. Otherwise enabled with `label`.
    void setLoading(bool loading, const QString& label);
    ProgressRing* progressIndicator() const { return _progress; }

private:
    ProgressRing* _progress = nullptr;
};

} // namespace lumaret
