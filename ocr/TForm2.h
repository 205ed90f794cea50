#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class TForm2;
}

namespace moye {
struct DeploySettings;
}

// The credentials dialog "百度接口信息": the user's own API key and secret key.
// Created hidden at start, shown without being modal.
class TForm2 : public QWidget {
    Q_OBJECT

public:
    TForm2(const moye::DeploySettings& settings, QWidget* parent);
    ~TForm2() override;

private:
    std::unique_ptr<Ui::TForm2> ui;
};
