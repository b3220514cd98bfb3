#pragma once

#include <QString>

#include "task/parambase.h"

// Deletes the signed-in user's account; the service checks the password the user typed.
class ParamUnregUser : public ParamBase {
public:
    explicit ParamUnregUser(const QString& password) : password_(password) {}
    ParamBase* clone() const override { return new ParamUnregUser(*this); }
    const QString& getPassword() const { return password_; }

private:
    QString password_;
};
