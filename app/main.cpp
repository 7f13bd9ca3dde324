#include "main.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace lumaret {

int runApp(const LumaretAppContext* context) {
    if (!context || !context->root_widget)
        return 1;
    auto* root = static_cast<QWidget*>(context->root_widget);
    auto* layout = new QVBoxLayout(root);
    layout->addWidget(new QLabel(QStringLiteral("Lumaret"), root));
    return 0;
}

} // namespace lumaret
