// volm3 routes: the buyer dialect's route table after Start.

#include "UnVOLM3DEFBuyer.h"
#include "cli.h"
#include "commands.h"
#include "json.h"

namespace {

int RunRoutes(const volm3::Arguments& Args)
{
    const volm3::Options opts(Args, {});
    if (!opts.Positional().empty())
        throw volm3::UsageError("unexpected argument " + opts.Positional()[0]);
    // No communication engine: Start must not open the auction's fixed ports here.
    TVOLM3DEFBuyer dialect(TCommEngineLoading::Absent);
    dialect.Start({});
    const TZARNMessageRouteCollection& routes = dialect.Routes();
    for (int i = 0; i < routes.Count(); ++i) {
        const TZARNMessageRouteItem& route = routes.Item(i);
        volm3::PrintLine(volm3::JsonObject()
                             .Add("trigger", route.Trigger)
                             .Add("applicationType", route.ApplicationType)
                             .Add("connectionID", route.ConnectionID)
                             .Add("scrambled", route.Scrambled)
                             .Text());
    }
    return 0;
}

const volm3::CommandRegistration routes { "routes", "", RunRoutes };

} // namespace
