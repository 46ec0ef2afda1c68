#include "services/ResourceProviders.h"

#include "services/EC2.h"
#include "services/ECS.h"
#include "services/ELB.h"
#include "services/Lambda.h"
#include "services/RDS.h"
#include "services/S3.h"

std::unique_ptr<ResourceProvider> makeProvider(ServiceKind kind, AWSContext aws) {
    switch (kind) {
    case ServiceKind::ec2:
        return std::make_unique<EC2Provider>(std::move(aws));
    case ServiceKind::rds:
        return std::make_unique<RDSProvider>(std::move(aws));
    case ServiceKind::ecs:
        return std::make_unique<ECSProvider>(std::move(aws));
    case ServiceKind::elb:
        return std::make_unique<ELBProvider>(std::move(aws));
    case ServiceKind::lambda:
        return std::make_unique<LambdaProvider>(std::move(aws));
    case ServiceKind::s3:
        return std::make_unique<S3Provider>(std::move(aws));
    }
    return nullptr;
}
