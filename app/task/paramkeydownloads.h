#pragma once

#include <QString>

#include "task/parambase.h"

// Asks how often a key's files were downloaded.
class ParamKeyDownloads : public ParamBase {
public:
    explicit ParamKeyDownloads(const QString& key) : key_(key) {}
    ParamBase* clone() const override { return new ParamKeyDownloads(*this); }
    const QString& getKey() const { return key_; }

private:
    QString key_;
};
