/*
 * Maps string ids to fixed texts by a linear search of a constant table. The ids have gaps, and an
 * id not in the table yields an empty string.
 */
#include "engine/surface/StringTable.h"

#include <algorithm>
#include <iterator>

namespace {

struct StringEntry {
    int id;
    const char* text;
};

// Lookup does not depend on the id order. If an id appeared twice, the first entry would win,
// because find_if stops at the first match.
constexpr StringEntry kStrings[] = {
    {101, "Kestrun ?\?(&A)..."},
    {102, "您的磁盘空间不足."},
    {103, "下载失败"},
    {104, "版本有误.请在官方主页上下载新的客户端重新安装."},
    {105, "更新中"},
    {106, "请安装新的客户端."},
    {107, "解压缩的磁盘空间不足."},
    {108, "正在解压缩."},
    {109, "解压缩失败"},
    {110, "更新需要的磁盘空间不足."},
    {111, "文件更新中."},
    {112, "内存不足."},
    {115, "因为强行结束更新等引起的文件破损.请重新安装客户端."},
    {116, "正在下载中"},
    {118, "无法得到文件信息."},
    {120, "无法打开文件."},
    {122, "无法打开服务器文件."},
    {125, "找不到文件."},
    {126, "更新错误"},
    {127, "正在执行更新中."},
    {128, "正在执行游戏中.请结束游戏后重新执行."},
    {129, "没有安装DirectX9.请安装DirectX9以后再执行."},
    {131, "更新完毕"},
    {132, "完毕"},
    {133, "正在接受文件中"},
    {134, "请重新安装客户端."},
    // The refusals of a signed release (velmor.pub in the game folder).
    {135, "无法读取信任的密钥."},
    {136, "无法得到更新列表的签名."},
    {137, "更新列表的签名无效."},
    {138, "更新列表没有校验信息."},
    {139, "更新列表的校验信息有误."},
    {140, "更新列表比上次接受的旧."},
    {141, "更新列表已过期."},
    {142, "不在签名的更新列表中."},
    {143, "与签名的更新列表不符."},
};

}  // namespace

std::string LoadStringText(int id) {
    auto found = std::find_if(std::begin(kStrings), std::end(kStrings),
                              [id](const StringEntry& entry) { return entry.id == id; });
    // The text is copied into the returned string.
    return found == std::end(kStrings) ? std::string() : std::string(found->text);
}
