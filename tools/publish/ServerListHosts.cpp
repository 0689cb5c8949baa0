/*
 * Converts each server's patch host and names from GBK to UTF-8, checks the host with CPatchHost,
 * and gathers one message per invalid host, in group and server order.
 */
#include "tools/publish/ServerListHosts.h"

#include "engine/records/PatchHost.h"
#include "platform/CodePage.h"

std::vector<std::string> BadPatchHosts(const UifContent& content) {
    std::vector<std::string> problems;
    for (const ServerGroup& group : content.Groups) {
        for (const ServerEntry& server : group.Servers) {
            CPatchHost host(platform::GbkToUtf8(server.PatchHost));
            if (host.IsValid()) continue;
            problems.push_back("server '" + platform::GbkToUtf8(server.Name) + "' of group '" +
                               platform::GbkToUtf8(group.Name) + "': " + host.Problem());
        }
    }
    return problems;
}
