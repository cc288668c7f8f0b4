#include "lists.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "messages.h"
#include "names.h"
#include "outfile.h"

namespace {

// The groups of a list file, in the order they follow each science path.
struct listgroup {
    std::array<int, NCALMAX> UVES_scihead::*list;
    int UVES_scihead::*cnt;
};

const listgroup LISTGROUPS[] = {
    {&UVES_scihead::std, &UVES_scihead::std_cnt},  {&UVES_scihead::wav, &UVES_scihead::wav_cnt},
    {&UVES_scihead::ord, &UVES_scihead::ord_cnt},  {&UVES_scihead::fmt, &UVES_scihead::fmt_cnt},
    {&UVES_scihead::flat, &UVES_scihead::flat_cnt}, {&UVES_scihead::bias, &UVES_scihead::bias_cnt},
};

// The science records of each object (one type) in time order, the objects
// in the order of their first record: one pass instead of a rescan per record.
std::vector<std::vector<int>> objects(const UVES_scihead *sci, int nsci)
{
    std::map<std::string, std::size_t> where;
    std::vector<std::vector<int>> objs;
    for (int i = 0; i < nsci; ++i) {
        const auto [it, fresh] = where.try_emplace(sci[i].head.type, objs.size());
        if (fresh)
            objs.emplace_back();
        objs[it->second].push_back(i);
    }
    return objs;
}

// Every name is refused before the first file is written.
void check_names(const char *routine, const UVES_scihead *sci, int nsci,
                 std::string (*name)(const char *, const UVES_head &))
{
    for (int i = 0; i < nsci; ++i) {
        UVES_checktype(routine, sci[i].head);
        name(routine, sci[i].head);
    }
}

struct freer {
    void operator()(int *p) const { std::free(p); }
};

// idx[e] holds the number of the list file (from 1) that last took exposure
// e, so a calibration is found written or not in one look.
void write_list(const UVES_head *heads, const UVES_scihead *sci, const std::vector<int> &obj, int *idx, int fileno)
{
    const UVES_head &first = sci[obj.front()].head;
    outfile out = outopen("File list for new object?", UVES_listname("UVES_list", first),
                          "UVES_list(): Cannot open file list for\n\tobject %s for writing", first.type.c_str());
    for (int l : obj) {
        outprintf(out, "%s\n", sci[l].head.path.c_str());
        for (const listgroup &g : LISTGROUPS) {
            const int cnt = std::min(sci[l].*g.cnt, NCALMAX);
            for (int j = 0; j < cnt; ++j) {
                const int e = (sci[l].*g.list)[static_cast<std::size_t>(j)];
                if (idx[e] == fileno)
                    continue;
                outprintf(out, "%s\n", heads[e].path.c_str());
                idx[e] = fileno;
            }
        }
    }
    outclose(out);
}

void write_macmap(const UVES_scihead *sci, const std::vector<int> &obj)
{
    const UVES_head &first = sci[obj.front()].head;
    outfile out = outopen("Macmap file for new object?", UVES_macmapname("UVES_Macmap", first),
                          "UVES_Macmap(): Cannot open Macmap file for\n\tobject %s for writing", first.type.c_str());
    for (int l : obj) {
        const UVES_head &h = sci[l].head;
        outprintf(out, "%-20s %3s %02d  %-20s %3s %02d\n", h.object.c_str(), h.setting.c_str(), sci[l].seqno_cs,
                  h.type.c_str(), h.setting.c_str(), sci[l].seqno);
    }
    outclose(out);
}

} // namespace

int UVES_list(const UVES_head *heads, int n, const UVES_scihead *sci, int nsci)
{
    check_names("UVES_list", sci, nsci, UVES_listname);
    std::unique_ptr<int, freer> idx(iarray(static_cast<std::uint64_t>(std::max(n, 0))));
    if (!idx)
        errormsg("UVES_list(): Cannot allocate memory for idx\n\tarray of size %d", n);
    int fileno = 0;
    for (const std::vector<int> &obj : objects(sci, nsci))
        write_list(heads, sci, obj, idx.get(), ++fileno);
    return 1;
}

int UVES_Macmap(const UVES_head *, int, const UVES_scihead *sci, int nsci)
{
    check_names("UVES_Macmap", sci, nsci, UVES_macmapname);
    for (const std::vector<int> &obj : objects(sci, nsci))
        write_macmap(sci, obj);
    return 1;
}
