/* SPDX-License-Identifier: ISC */
/*
 * rewrite-c - the names given, rewritten by both rules of a map through
 * the C interface of libdirwarp:
 *
 *   rewrite-c [-m MAP] NAME...
 *
 * The map is MAP, or BUILD_PATH_PREFIX_MAP without -m.  Each name gives a
 * line: the name as dirwarp-strings prints it, a tab, and the name as
 * dirwarp-paths prints it.
 */

#include <dirwarp.h>

#include <stdio.h>
#include <string.h>

/* A rewritten name is three views into the map and the name. */
static void put(const dirwarp_parts *p)
{
    fwrite(p->head, 1, p->head_len, stdout);
    fwrite(p->sep, 1, p->sep_len, stdout);
    fwrite(p->tail, 1, p->tail_len, stdout);
}

/* Says why value, the map from source, was refused. */
static void report(const char *source, const char *value,
                   const dirwarp_error *err)
{
    char *text = NULL;
    if (err->element == 0 ||
        dirwarp_describe_error(err, value, strlen(value), &text, NULL) !=
            DIRWARP_OK) {
        fprintf(stderr, "rewrite-c: %s: %s\n", source,
                dirwarp_strerror(err->code));
        return;
    }
    fprintf(stderr, "rewrite-c: invalid %s: %s\n", source, text);
    dirwarp_free(text);
}

int main(int argc, char **argv)
{
    const int given = argc > 2 && strcmp(argv[1], "-m") == 0;
    const int first = given ? 3 : 1;
    if (first >= argc) {
        fputs("usage: rewrite-c [-m MAP] NAME...\n", stderr);
        return 2;
    }

    /* The variable is read once: its value is what a refusal speaks of. */
    dirwarp_map *map = NULL;
    const char *value = given ? argv[2] : NULL;
    dirwarp_error err;
    const int code =
        given ? dirwarp_map_decode(argv[2], strlen(argv[2]), &map, &err)
              : dirwarp_map_from_env_value(&map, NULL, &value, &err);
    if (code != DIRWARP_OK) {
        report(given ? "map" : "BUILD_PATH_PREFIX_MAP",
               value != NULL ? value : "", &err);
        return 1;
    }

    for (int i = first; i < argc; i++) {
        const size_t len = strlen(argv[i]);
        dirwarp_parts strings;
        dirwarp_parts paths;
        dirwarp_rewrite(map, DIRWARP_RULE_STRINGS, argv[i], len, &strings);
        dirwarp_rewrite(map, DIRWARP_RULE_PATHS, argv[i], len, &paths);
        put(&strings);
        putchar('\t');
        put(&paths);
        putchar('\n');
    }
    dirwarp_map_free(map);
    if (fflush(stdout) != 0 || ferror(stdout)) {
        perror("rewrite-c: standard output");
        return 1;
    }
    return 0;
}
