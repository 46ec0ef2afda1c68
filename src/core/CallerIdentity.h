#pragma once

#include "core/JSONDecoder.h"

#include <QString>

#include <tuple>

// Who the selected profile is signed in as: the answer of "aws sts get-caller-identity".
struct CallerIdentity {
    QString account; // the account number
    QString arn;
    QString userId;

    static constexpr auto jsonFields = std::tuple{JSON::field("Account", &CallerIdentity::account),
                                                  JSON::field("Arn", &CallerIdentity::arn),
                                                  JSON::field("UserId", &CallerIdentity::userId)};

    // A short name for the header: the role of an assumed-role ARN, the last path piece of a
    // user or role ARN, or the resource itself ("root").
    [[nodiscard]] QString roleName() const;

    friend bool operator==(const CallerIdentity&, const CallerIdentity&) = default;
};
