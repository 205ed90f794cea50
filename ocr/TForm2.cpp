#include "ocr/TForm2.h"

#include "platform/DeploySettings.h"
#include "ui_TForm2.h"

TForm2::TForm2(const moye::DeploySettings& settings, QWidget* parent)
    : QWidget(parent, Qt::Window), ui(std::make_unique<Ui::TForm2>()) {
    ui->setupUi(this);
    ui->Label3->setText(u"注意：不是百度的用户名和密码，而是" + settings.ProviderConsoleAddress +
                        u"内文字识别里面创建应用获得");
    ui->Edit1->setAccessibleName(QStringLiteral("Edit1"));
    ui->Edit2->setAccessibleName(QStringLiteral("Edit2"));
}

TForm2::~TForm2() = default;
