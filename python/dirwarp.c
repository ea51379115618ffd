/* SPDX-License-Identifier: ISC */
/*
 * dirwarp.c - the Python module dirwarp: a decoded BUILD_PATH_PREFIX_MAP
 * and the two rules that rewrite names by it, on the C interface of
 * libdirwarp.  Built for the stable ABI, so one dirwarp.abi3.so serves
 * every Python from 3.10 on.
 *
 * Names are bytes; a str is turned into bytes and back the way os does it
 * (the file-system encoding with surrogateescape), so any name a program
 * can hold survives.  A Map never changes after it is made, and every call
 * holds the GIL, so one map can serve many threads.
 *
 * The module is initialised in phases, its classes kept in its own state
 * (no static objects), so that each interpreter and each reload has its
 * own.  ErrorCode and MapError are Python classes, written in Python in
 * python_source and run when the module is executed.
 */
#define Py_LIMITED_API 0x030A0000
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <dirwarp.h>

#include <stdlib.h>
#include <string.h>

/* What one module object holds: its classes, and whether the file-system
 * encoding is UTF-8 with surrogateescape, so that a str's own UTF-8 form
 * (which CPython keeps for ASCII text) is its bytes unless it holds escaped
 * bytes. */
typedef struct {
    PyTypeObject *map_type;
    PyTypeObject *explanation_type;
    PyObject *map_error;
    PyObject *error_code;
    int fs_is_utf8;
} State;

static State *state_of(PyObject *module)
{
    return (State *)PyModule_GetState(module);
}

/* The state of the module that made type, Map (which cannot be
 * subclassed). */
static State *state_of_type(PyTypeObject *type)
{
    return (State *)PyType_GetModuleState(type);
}

/* PyObject_HEAD brings its own semicolon, which clang-format cannot see. */
/* clang-format off */
typedef struct {
    PyObject_HEAD
    dirwarp_map *map;
    /* What the map was made from, bytes or str; None when it was made from
     * an unset variable. */
    PyObject *value;
} MapObject;
/* clang-format on */

/* ---- names as bytes ---------------------------------------------------- */

/* The bytes of a name and the objects that hold them. */
typedef struct {
    const char *bytes;
    Py_ssize_t len;
    PyObject *plain;   /* the str or bytes the name is, borrowed */
    PyObject *path;    /* os.fspath() of a path-like name, or NULL */
    PyObject *encoded; /* the bytes a str was encoded to, or NULL */
    int is_str;        /* a str was given, so a str is returned */
} Name;

static void name_release(Name *n)
{
    Py_XDECREF(n->path);
    Py_XDECREF(n->encoded);
}

/* The bytes of n->plain, a str or bytes object. */
static int plain_bytes(const State *st, Name *n)
{
    char *bytes = NULL;
    if (PyBytes_Check(n->plain)) {
        n->is_str = 0;
        if (PyBytes_AsStringAndSize(n->plain, &bytes, &n->len) < 0)
            return -1;
        n->bytes = bytes;
        return 0;
    }
    n->is_str = 1;
    if (st->fs_is_utf8) {
        n->bytes = PyUnicode_AsUTF8AndSize(n->plain, &n->len);
        if (n->bytes != NULL)
            return 0;
        /* Escaped bytes (lone surrogates) have no UTF-8 form. */
        if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError))
            return -1;
        PyErr_Clear();
    }
    n->encoded = PyUnicode_EncodeFSDefault(n->plain);
    if (n->encoded == NULL ||
        PyBytes_AsStringAndSize(n->encoded, &bytes, &n->len) < 0)
        return -1;
    n->bytes = bytes;
    return 0;
}

/* A name given as str, bytes or os.PathLike, as os takes path names; -1
 * with an exception set (TypeError for anything else).  name_release()
 * follows in either case. */
static int name_get(const State *st, PyObject *obj, Name *n)
{
    n->path = NULL;
    n->encoded = NULL;
    n->plain = obj;
    if (!PyBytes_Check(obj) && !PyUnicode_Check(obj)) {
        n->path = PyOS_FSPath(obj);
        if (n->path == NULL)
            return -1;
        n->plain = n->path;
    }
    return plain_bytes(st, n);
}

/* bytes decoded as os.fsdecode does, or kept as bytes. */
static PyObject *bytes_as(int as_str, const char *bytes, size_t len)
{
    if (as_str)
        return PyUnicode_DecodeFSDefaultAndSize(bytes, (Py_ssize_t)len);
    return PyBytes_FromStringAndSize(bytes, (Py_ssize_t)len);
}

static void put(char *to, const char *from, size_t len)
{
    /* memcpy with a null pointer is undefined even for no bytes.  The
     * length is the piece's own (memcpy_s is no part of glibc). */
    if (len > 0)
        // NOLINTNEXTLINE(clang-analyzer-security.insecureAPI.DeprecatedOrUnsafeBufferHandling)
        memcpy(to, from, len);
}

/* The three pieces of a rewritten name as one object of the name's type;
 * an unchanged name is the very object it was. */
static PyObject *joined(const dirwarp_parts *p, const Name *n)
{
    if (p->element == 0) {
        Py_INCREF(n->plain);
        return n->plain;
    }
    const size_t len = p->head_len + p->sep_len + p->tail_len;
    if (len > PY_SSIZE_T_MAX)
        return PyErr_NoMemory();
    char small[256];
    char *buf = small;
    PyObject *result = NULL;
    if (!n->is_str) {
        result = PyBytes_FromStringAndSize(NULL, (Py_ssize_t)len);
        if (result == NULL)
            return NULL;
        buf = PyBytes_AsString(result);
        if (buf == NULL) {
            Py_DECREF(result);
            return NULL;
        }
    } else if (len > sizeof small) {
        buf = PyMem_Malloc(len);
        if (buf == NULL)
            return PyErr_NoMemory();
    }
    put(buf, p->head, p->head_len);
    put(buf + p->head_len, p->sep, p->sep_len);
    put(buf + p->head_len + p->sep_len, p->tail, p->tail_len);
    if (n->is_str) {
        result = PyUnicode_DecodeFSDefaultAndSize(buf, (Py_ssize_t)len);
        if (buf != small)
            PyMem_Free(buf);
    }
    return result;
}

/* A code the library returned where none but DIRWARP_OK was expected. */
static PyObject *raise_code(int code)
{
    if (code == DIRWARP_ENOMEM)
        return PyErr_NoMemory();
    PyErr_SetString(PyExc_SystemError, dirwarp_strerror(code));
    return NULL;
}

/* ---- MapError ---------------------------------------------------------- */

/* An int, or None for 0 (no element, no byte). */
static PyObject *number_or_none(size_t n)
{
    if (n == 0)
        Py_RETURN_NONE;
    return PyLong_FromSize_t(n);
}

static int set_attr(PyObject *obj, const char *name, PyObject *value)
{
    if (value == NULL)
        return -1;
    const int rc = PyObject_SetAttrString(obj, name, value);
    Py_DECREF(value);
    return rc;
}

/* code as a member of ErrorCode, or as a plain int for one it lacks. */
static PyObject *code_object(const State *st, int code)
{
    PyObject *member = PyObject_CallFunction(st->error_code, "i", code);
    if (member != NULL || !PyErr_ExceptionMatches(PyExc_ValueError))
        return member;
    PyErr_Clear();
    return PyLong_FromLong(code);
}

/* Raises MapError for the value (bytes, len) refused as err says; given is
 * the value as the caller gave it. */
static PyObject *raise_refused(const State *st, int code,
                               const dirwarp_error *err, const char *bytes,
                               size_t len, PyObject *given)
{
    if (code == DIRWARP_ENOMEM)
        return PyErr_NoMemory();
    char *text = NULL;
    size_t text_len = 0;
    const int described =
        dirwarp_describe_error(err, bytes, len, &text, &text_len);
    if (described != DIRWARP_OK)
        return raise_code(described);
    /* The text quotes the value's bytes, which need not be UTF-8:
     * os.fsencode(str(error)) gives them back. */
    PyObject *message =
        PyUnicode_DecodeFSDefaultAndSize(text, (Py_ssize_t)text_len);
    dirwarp_free(text);
    if (message == NULL)
        return NULL;
    PyObject *exc = PyObject_CallFunctionObjArgs(st->map_error, message, NULL);
    Py_DECREF(message);
    if (exc == NULL)
        return NULL;
    if (set_attr(exc, "element", number_or_none(err->element)) < 0 ||
        set_attr(exc, "byte", number_or_none(err->byte)) < 0 ||
        set_attr(exc, "reason", PyUnicode_FromString(dirwarp_strerror(code))) <
            0 ||
        set_attr(exc, "code", code_object(st, code)) < 0 ||
        PyObject_SetAttrString(exc, "value", given) < 0) {
        Py_DECREF(exc);
        return NULL;
    }
    PyErr_SetObject(st->map_error, exc);
    Py_DECREF(exc);
    return NULL;
}

/* ---- Map --------------------------------------------------------------- */

static PyObject *map_make(PyTypeObject *type, dirwarp_map *map, PyObject *value)
{
    allocfunc alloc = (allocfunc)PyType_GetSlot(type, Py_tp_alloc);
    MapObject *self = (MapObject *)alloc(type, 0);
    if (self == NULL) {
        dirwarp_map_free(map);
        return NULL;
    }
    self->map = map;
    Py_INCREF(value);
    self->value = value;
    return (PyObject *)self;
}

/* The name of obj's type, for messages. */
static PyObject *type_name(PyObject *obj)
{
    return PyObject_GetAttrString((PyObject *)Py_TYPE(obj), "__name__");
}

static PyObject *wrong_type(const char *what, PyObject *obj)
{
    PyObject *name = type_name(obj);
    if (name != NULL) {
        PyErr_Format(PyExc_TypeError, "%s must be bytes or str, not %U", what,
                     name);
        Py_DECREF(name);
    }
    return NULL;
}

static PyObject *Map_new(PyTypeObject *type, PyObject *args, PyObject *kwds)
{
    static char *keywords[] = {"value", NULL};
    PyObject *value = NULL;
    if (!PyArg_ParseTupleAndKeywords(args, kwds, "O:Map", keywords, &value))
        return NULL;
    PyObject *encoded = NULL;
    if (PyUnicode_Check(value)) {
        encoded = PyUnicode_EncodeFSDefault(value);
        if (encoded == NULL)
            return NULL;
    } else if (PyBytes_Check(value)) {
        Py_INCREF(value);
        encoded = value;
    } else {
        return wrong_type("Map() value", value);
    }
    char *bytes = NULL;
    Py_ssize_t len = 0;
    PyObject *result = NULL;
    if (PyBytes_AsStringAndSize(encoded, &bytes, &len) == 0) {
        dirwarp_map *map = NULL;
        dirwarp_error err;
        const int code = dirwarp_map_decode(bytes, (size_t)len, &map, &err);
        result = code == DIRWARP_OK
                     ? map_make(type, map, value)
                     : raise_refused(state_of_type(type), code, &err, bytes,
                                     (size_t)len, value);
    }
    Py_DECREF(encoded);
    return result;
}

static PyObject *Map_from_environ(PyObject *cls, PyObject *unused)
{
    (void)unused;
    dirwarp_map *map = NULL;
    int set = 0;
    const char *raw = NULL;
    dirwarp_error err;
    /* One read of the variable, as os.environ shows it: the library hands
     * back the value it decoded, which a refusal speaks of. */
    const int code = dirwarp_map_from_env_value(&map, &set, &raw, &err);
    PyObject *value = raw != NULL ? PyUnicode_DecodeFSDefault(raw) : Py_None;
    if (value == NULL) {
        dirwarp_map_free(map);
        return NULL;
    }
    if (raw == NULL)
        Py_INCREF(value);
    PyTypeObject *type = (PyTypeObject *)cls;
    PyObject *result =
        code == DIRWARP_OK
            ? map_make(type, map, value)
            : raise_refused(state_of_type(type), code, &err, raw,
                            raw != NULL ? strlen(raw) : 0, value);
    Py_DECREF(value);
    return result;
}

static void Map_dealloc(PyObject *obj)
{
    MapObject *self = (MapObject *)obj;
    PyTypeObject *type = Py_TYPE(obj);
    dirwarp_map_free(self->map);
    Py_XDECREF(self->value);
    freefunc tp_free = (freefunc)PyType_GetSlot(type, Py_tp_free);
    tp_free(obj);
    Py_DECREF(type);
}

static PyObject *rewrite(PyObject *self, PyObject *arg, int rule)
{
    Name n;
    if (name_get(state_of_type(Py_TYPE(self)), arg, &n) < 0) {
        name_release(&n);
        return NULL;
    }
    dirwarp_parts parts;
    const int code = dirwarp_rewrite(((MapObject *)self)->map, rule, n.bytes,
                                     (size_t)n.len, &parts);
    PyObject *result =
        code == DIRWARP_OK ? joined(&parts, &n) : raise_code(code);
    name_release(&n);
    return result;
}

static PyObject *Map_strings(PyObject *self, PyObject *name)
{
    return rewrite(self, name, DIRWARP_RULE_STRINGS);
}

static PyObject *Map_paths(PyObject *self, PyObject *name)
{
    return rewrite(self, name, DIRWARP_RULE_PATHS);
}

static PyObject *Map_explain(PyObject *self, PyObject *arg)
{
    static const int rules[] = {DIRWARP_RULE_STRINGS, DIRWARP_RULE_PATHS};
    const State *st = state_of_type(Py_TYPE(self));
    Name n;
    if (name_get(st, arg, &n) < 0) {
        name_release(&n);
        return NULL;
    }
    PyObject *result = PyStructSequence_New(st->explanation_type);
    for (Py_ssize_t i = 0; result != NULL && i < 2; ++i) {
        dirwarp_parts parts;
        const int code = dirwarp_rewrite(((MapObject *)self)->map, rules[i],
                                         n.bytes, (size_t)n.len, &parts);
        PyObject *name =
            code == DIRWARP_OK ? joined(&parts, &n) : raise_code(code);
        PyObject *element = name != NULL ? number_or_none(parts.element) : NULL;
        if (element == NULL) {
            Py_XDECREF(name);
            Py_CLEAR(result);
            break;
        }
        PyStructSequence_SetItem(result, 2 * i, name);
        PyStructSequence_SetItem(result, 2 * i + 1, element);
    }
    name_release(&n);
    return result;
}

/* Adds (origin, element, strings, paths) to list, or marks the rule on the
 * tuple already there for the same origin and element. */
static int add_origin(PyObject *list, PyObject *origin, size_t element,
                      int strings)
{
    const Py_ssize_t count = PyList_Size(list);
    for (Py_ssize_t i = 0; i < count; ++i) {
        PyObject *item = PyList_GetItem(list, i); /* borrowed */
        PyObject *number = PyLong_FromSize_t(element);
        if (number == NULL)
            return -1;
        const int same_name =
            PyObject_RichCompareBool(PyTuple_GetItem(item, 0), origin, Py_EQ);
        const int same_element =
            same_name == 1 ? PyObject_RichCompareBool(PyTuple_GetItem(item, 1),
                                                      number, Py_EQ)
                           : same_name;
        Py_DECREF(number);
        if (same_element < 0)
            return -1;
        if (same_element == 1) {
            /* Only the paths rule can come after the strings rule. */
            PyObject *both =
                Py_BuildValue("(OOOO)", origin, PyTuple_GetItem(item, 1),
                              PyTuple_GetItem(item, 2), Py_True);
            return both != NULL ? PyList_SetItem(list, i, both) : -1;
        }
    }
    PyObject *item = Py_BuildValue("(OnOO)", origin, (Py_ssize_t)element,
                                   strings ? Py_True : Py_False,
                                   strings ? Py_False : Py_True);
    if (item == NULL)
        return -1;
    const int rc = PyList_Append(list, item);
    Py_DECREF(item);
    return rc;
}

static PyObject *Map_unmap(PyObject *self, PyObject *arg)
{
    static const int rules[] = {DIRWARP_RULE_STRINGS, DIRWARP_RULE_PATHS};
    const dirwarp_map *map = ((MapObject *)self)->map;
    Name n;
    if (name_get(state_of_type(Py_TYPE(self)), arg, &n) < 0) {
        name_release(&n);
        return NULL;
    }
    PyObject *list = PyList_New(0);
    for (size_t element = dirwarp_map_size(map); list != NULL && element >= 1;
         --element) {
        for (int r = 0; list != NULL && r < 2; ++r) {
            char *out = NULL;
            size_t out_len = 0;
            const int code = dirwarp_unmap(map, rules[r], element, n.bytes,
                                           (size_t)n.len, &out, &out_len);
            if (code != DIRWARP_OK) {
                raise_code(code);
                Py_CLEAR(list);
                break;
            }
            if (out == NULL)
                continue;
            PyObject *origin = bytes_as(n.is_str, out, out_len);
            dirwarp_free(out);
            if (origin == NULL || add_origin(list, origin, element, r == 0) < 0)
                Py_CLEAR(list);
            Py_XDECREF(origin);
        }
    }
    name_release(&n);
    return list;
}

static PyObject *Map_check(PyObject *obj, PyObject *unused)
{
    (void)unused;
    const MapObject *self = (const MapObject *)obj;
    PyObject *encoded = NULL;
    if (PyUnicode_Check(self->value))
        encoded = PyUnicode_EncodeFSDefault(self->value);
    else if (PyBytes_Check(self->value))
        encoded = Py_NewRef(self->value);
    else
        encoded = PyBytes_FromStringAndSize("", 0);
    char *bytes = NULL;
    Py_ssize_t len = 0;
    if (encoded == NULL || PyBytes_AsStringAndSize(encoded, &bytes, &len) < 0) {
        Py_XDECREF(encoded);
        return NULL;
    }
    char *text = NULL;
    size_t text_len = 0;
    const int code =
        dirwarp_check(self->map, bytes, (size_t)len, 1, &text, &text_len);
    Py_DECREF(encoded);
    if (code != DIRWARP_OK)
        return raise_code(code);
    /* One line a warning, each ended by a newline. */
    PyObject *all =
        PyUnicode_DecodeFSDefaultAndSize(text, (Py_ssize_t)text_len);
    dirwarp_free(text);
    if (all == NULL)
        return NULL;
    PyObject *lines = PyUnicode_Splitlines(all, 0);
    Py_DECREF(all);
    return lines;
}

static PyObject *Map_pairs(PyObject *obj, void *unused)
{
    (void)unused;
    MapObject *self = (MapObject *)obj;
    const int as_str = !PyBytes_Check(self->value);
    const size_t size = dirwarp_map_size(self->map);
    PyObject *list = PyList_New((Py_ssize_t)size);
    for (size_t i = 0; list != NULL && i < size; ++i) {
        const char *replacement = NULL;
        const char *source = NULL;
        size_t replacement_len = 0;
        size_t source_len = 0;
        const int code =
            dirwarp_map_pair(self->map, i + 1, &replacement, &replacement_len,
                             &source, &source_len);
        PyObject *pair = NULL;
        if (code != DIRWARP_OK) {
            raise_code(code);
        } else {
            PyObject *r = bytes_as(as_str, replacement, replacement_len);
            PyObject *s =
                r != NULL ? bytes_as(as_str, source, source_len) : NULL;
            if (s != NULL)
                pair = PyTuple_Pack(2, r, s);
            Py_XDECREF(r);
            Py_XDECREF(s);
        }
        if (pair == NULL)
            Py_CLEAR(list);
        else
            PyList_SetItem(list, (Py_ssize_t)i, pair);
    }
    return list;
}

static PyObject *Map_is_set(PyObject *obj, void *unused)
{
    (void)unused;
    return PyBool_FromLong(((MapObject *)obj)->value != Py_None);
}

static Py_ssize_t Map_len(PyObject *obj)
{
    return (Py_ssize_t)dirwarp_map_size(((MapObject *)obj)->map);
}

/* Whether the map was made from bytes, so that it gives bytes. */
static int made_from_bytes(const MapObject *self)
{
    return PyBytes_Check(self->value);
}

/* Whether both maps hold the same pairs, byte for byte. */
static int same_pairs(const dirwarp_map *a, const dirwarp_map *b)
{
    const size_t size = dirwarp_map_size(a);
    if (dirwarp_map_size(b) != size)
        return 0;
    for (size_t i = 1; i <= size; ++i) {
        const char *side[4];
        size_t len[4];
        if (dirwarp_map_pair(a, i, &side[0], &len[0], &side[1], &len[1]) !=
                DIRWARP_OK ||
            dirwarp_map_pair(b, i, &side[2], &len[2], &side[3], &len[3]) !=
                DIRWARP_OK)
            return 0;
        for (int k = 0; k < 2; ++k)
            if (len[k] != len[k + 2] ||
                (len[k] > 0 && memcmp(side[k], side[k + 2], len[k]) != 0))
                return 0;
    }
    return 1;
}

/* Maps are equal when they rewrite every name alike and give the same
 * types and is_set: the same pairs, both made from bytes or both not, and
 * both set or both unset.  How the value spelt them does not count. */
static PyObject *Map_richcompare(PyObject *a, PyObject *b, int op)
{
    if (Py_TYPE(b) != Py_TYPE(a) || (op != Py_EQ && op != Py_NE))
        Py_RETURN_NOTIMPLEMENTED;
    const MapObject *x = (const MapObject *)a;
    const MapObject *y = (const MapObject *)b;
    const int equal = made_from_bytes(x) == made_from_bytes(y) &&
                      (x->value == Py_None) == (y->value == Py_None) &&
                      same_pairs(x->map, y->map);
    return PyBool_FromLong(op == Py_EQ ? equal : !equal);
}

/* The hash of what equality compares. */
static Py_hash_t Map_hash(PyObject *obj)
{
    const MapObject *self = (const MapObject *)obj;
    const size_t size = dirwarp_map_size(self->map);
    PyObject *key = PyTuple_New((Py_ssize_t)(2 * size + 2));
    if (key == NULL)
        return -1;
    PyTuple_SetItem(key, 0, PyBool_FromLong(made_from_bytes(self)));
    PyTuple_SetItem(key, 1, PyBool_FromLong(self->value != Py_None));
    for (size_t i = 0; i < size; ++i) {
        const char *side[2] = {NULL, NULL};
        size_t len[2] = {0, 0};
        if (dirwarp_map_pair(self->map, i + 1, &side[0], &len[0], &side[1],
                             &len[1]) != DIRWARP_OK) {
            Py_DECREF(key);
            raise_code(DIRWARP_EINVAL);
            return -1;
        }
        for (size_t k = 0; k < 2; ++k) {
            PyObject *b =
                PyBytes_FromStringAndSize(side[k], (Py_ssize_t)len[k]);
            if (b == NULL) {
                Py_DECREF(key);
                return -1;
            }
            PyTuple_SetItem(key, (Py_ssize_t)(2 + 2 * i + k), b);
        }
    }
    const Py_hash_t hash = PyObject_Hash(key);
    Py_DECREF(key);
    return hash;
}

static PyObject *Map_repr(PyObject *obj)
{
    MapObject *self = (MapObject *)obj;
    if (self->value == Py_None)
        return PyUnicode_FromString(
            "<dirwarp.Map of an unset BUILD_PATH_PREFIX_MAP>");
    return PyUnicode_FromFormat("dirwarp.Map(%R)", self->value);
}

PyDoc_STRVAR(
    Map_doc,
    "Map(value)\n"
    "--\n"
    "\n"
    "A decoded BUILD_PATH_PREFIX_MAP value: an ordered list of\n"
    "pairs, each a replacement prefix and a source prefix.\n"
    "\n"
    "value is bytes or str (a str stands for os.fsencode(value)).\n"
    "Elements are separated by \":\", each a replacement prefix, \"=\"\n"
    "and a source prefix, in which \"%.\", \"%+\" and \"%#\" stand for\n"
    "\":\", \"=\" and \"%\"; empty elements are ignored.  A value that\n"
    "breaks the format raises MapError.\n"
    "\n"
    "Names given to the methods are str, bytes or os.PathLike: str\n"
    "in gives str out, bytes in gives bytes out, and a path-like\n"
    "object gives the type os.fspath() gives for it (str for a\n"
    "pathlib.Path).  The rightmost element that matches a name\n"
    "decides.  Maps are equal when they hold the same pairs, both\n"
    "made from bytes or both not, both set or both unset.  A map\n"
    "never changes, so it may be shared between threads.");

PyDoc_STRVAR(Map_from_environ_doc,
             "from_environ($cls, /)\n"
             "--\n"
             "\n"
             "The map of the environment variable BUILD_PATH_PREFIX_MAP, as\n"
             "the process has it (changes made through os.environ included).\n"
             "\n"
             "An unset variable gives an empty map whose is_set is False; a\n"
             "variable set to the empty string gives an empty map whose\n"
             "is_set is True.  A bad value raises MapError.");

PyDoc_STRVAR(Map_strings_doc,
             "strings($self, name, /)\n"
             "--\n"
             "\n"
             "name rewritten as dirwarp-strings rewrites it.\n"
             "\n"
             "A source prefix, without its trailing slashes, matches a name\n"
             "that begins with it and goes on with \"/\" or ends there; the\n"
             "rest of the name is appended to the replacement prefix byte\n"
             "for byte.  A name that no element matches is returned\n"
             "unchanged (the very object given, for bytes or str).");

PyDoc_STRVAR(Map_paths_doc,
             "paths($self, name, /)\n"
             "--\n"
             "\n"
             "name rewritten as dirwarp-paths rewrites it.\n"
             "\n"
             "Names and source prefixes are matched component by component,\n"
             "so runs of \"/\", \".\" pieces and a trailing \"/\" make no\n"
             "difference; the rest of a matched name is joined to the\n"
             "replacement prefix with one \"/\".  A name that no element\n"
             "matches is returned unchanged.");

PyDoc_STRVAR(Map_explain_doc,
             "explain($self, name, /)\n"
             "--\n"
             "\n"
             "Both rules for name and the element that decided each, as an\n"
             "Explanation: (strings, strings_element, paths, paths_element).\n"
             "Elements count from 1 in the order of the value; an element is\n"
             "None when none matched.");

PyDoc_STRVAR(Map_unmap_doc,
             "unmap($self, name, /)\n"
             "--\n"
             "\n"
             "The names this map rewrites into name, as dirwarp-map unmap\n"
             "lists them: a list of (origin, element, strings, paths), the\n"
             "rightmost element first, where strings and paths tell whether\n"
             "dirwarp-strings and dirwarp-paths rewrite origin into name by\n"
             "that element.  Each element is undone by putting its source\n"
             "prefix where its replacement stands, and the guess is kept\n"
             "only when the map gives name back from it.  origin has the\n"
             "type of name.\n"
             "\n"
             ">>> Map(\"/src=/home/u/proj\").unmap(\"/src/a.c\")\n"
             "[('/home/u/proj/a.c', 1, True, True)]");

PyDoc_STRVAR(Map_check_doc,
             "check($self, /)\n"
             "--\n"
             "\n"
             "What is almost always a mistake in the elements of the map,\n"
             "though the tools take it without a word, as dirwarp-map check\n"
             "says it: a list of lines, 'element N \"TEXT\": what', empty\n"
             "when nothing is.  Some look at the file system (a source\n"
             "prefix that does not exist here where its replacement does).\n"
             "\n"
             ">>> Map(\"/src=/home/u/proj:/s=/home/u/proj\").check()\n"
             "['element 1 \"/src=/home/u/proj\": it never decides: element 2, "
             "later, matches every name it matches']");

PyDoc_STRVAR(Map_pairs_doc,
             "The pairs of the map as a new list of (replacement, source)\n"
             "tuples, in the order of the value (the last one has the\n"
             "highest priority).  They are str when the map was made from a\n"
             "str or the environment, bytes when it was made from bytes.");

PyDoc_STRVAR(Map_is_set_doc,
             "False only for a map made by from_environ() from an unset\n"
             "variable.");

static PyMethodDef Map_methods[] = {
    {"from_environ", Map_from_environ, METH_NOARGS | METH_CLASS,
     Map_from_environ_doc},
    {"strings", Map_strings, METH_O, Map_strings_doc},
    {"paths", Map_paths, METH_O, Map_paths_doc},
    {"explain", Map_explain, METH_O, Map_explain_doc},
    {"unmap", Map_unmap, METH_O, Map_unmap_doc},
    {"check", Map_check, METH_NOARGS, Map_check_doc},
    {NULL, NULL, 0, NULL},
};

static PyGetSetDef Map_getset[] = {
    {"pairs", Map_pairs, NULL, Map_pairs_doc, NULL},
    {"is_set", Map_is_set, NULL, Map_is_set_doc, NULL},
    {NULL, NULL, NULL, NULL, NULL},
};

static PyType_Slot Map_slots[] = {
    {Py_tp_new, Map_new},
    {Py_tp_dealloc, Map_dealloc},
    {Py_tp_methods, Map_methods},
    {Py_tp_getset, Map_getset},
    {Py_tp_repr, Map_repr},
    {Py_tp_doc, (void *)Map_doc},
    {Py_tp_richcompare, Map_richcompare},
    {Py_tp_hash, Map_hash},
    {Py_sq_length, Map_len},
    {0, NULL},
};

static PyType_Spec Map_spec = {
    .name = "dirwarp.Map",
    .basicsize = sizeof(MapObject),
    .flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE,
    .slots = Map_slots,
};

/* ---- the module -------------------------------------------------------- */

static PyObject *encode_side(PyObject *module, PyObject *side)
{
    if (!PyBytes_Check(side) && !PyUnicode_Check(side))
        return wrong_type("encode_side() argument", side);
    Name n = {.plain = side};
    if (plain_bytes(state_of(module), &n) < 0) {
        name_release(&n);
        return NULL;
    }
    char *out = NULL;
    size_t out_len = 0;
    const int code =
        dirwarp_encode_side(n.bytes, (size_t)n.len, &out, &out_len);
    name_release(&n);
    if (code != DIRWARP_OK)
        return raise_code(code);
    PyObject *result = bytes_as(n.is_str, out, out_len);
    dirwarp_free(out);
    return result;
}

PyDoc_STRVAR(
    encode_side_doc,
    "encode_side(side, /)\n"
    "--\n"
    "\n"
    "side (bytes or str) written so that a map decodes it back to\n"
    "the same bytes: \"%\", \":\" and \"=\" become \"%#\", \"%.\" and \"%+\".\n"
    "The result is of the type given, so encode_side(r) + \"=\" +\n"
    "encode_side(s) is an element that maps the source prefix s to\n"
    "the replacement prefix r.");

static PyMethodDef module_methods[] = {
    {"encode_side", encode_side, METH_O, encode_side_doc},
    {NULL, NULL, 0, NULL},
};

PyDoc_STRVAR(module_doc,
             "Rewrite path names by a BUILD_PATH_PREFIX_MAP, as\n"
             "dirwarp-strings and dirwarp-paths do.\n"
             "\n"
             ">>> import dirwarp\n"
             ">>> m = dirwarp.Map(\"/src=/home/u/proj\")\n"
             ">>> m.strings(\"/home/u/proj/main.c\")\n"
             "'/src/main.c'\n"
             ">>> m.paths(b\"/home/u/proj//lib/\")\n"
             "b'/src/lib'\n"
             ">>> m.explain(\"/home/u/proj\")\n"
             "dirwarp.Explanation(strings='/src', strings_element=1, "
             "paths='/src/', paths_element=1)\n"
             "\n"
             "Names are str, bytes or path-like objects; a str is taken\n"
             "through the file-system encoding with surrogateescape, as os\n"
             "does.  str in gives str out, bytes in bytes out, and a\n"
             "path-like object what os.fspath() gives (str for a Path).");

/* The classes written in Python: ErrorCode, an IntEnum of the codes of
 * refused values, and MapError, whose attributes say where and why.  The
 * codes are the header's, put in with PyUnicode_FromFormat. */
static const char python_source[] =
    "import enum\n"
    "\n"
    "class ErrorCode(enum.IntEnum):\n"
    "    \"\"\"Why a map value was refused: the codes of <dirwarp.h> without\n"
    "    DIRWARP_.\"\"\"\n"
    "\n"
    "    ENOEQ = %d\n"
    "    EMANYEQ = %d\n"
    "    EESCAPE = %d\n"
    "    EENDESCAPE = %d\n"
    "    ENUL = %d\n"
    "\n"
    "class MapError(ValueError):\n"
    "    \"\"\"A map value that breaks the format.\n"
    "\n"
    "    str(error) says where and why, for example: element 2 \"bad\":\n"
    "    no \"=\".  Attributes: element (the element at fault, counting\n"
    "    non-empty ones from 1), byte (the byte at fault, from 1 within\n"
    "    the element; None when no single byte is), reason (the rule\n"
    "    broken, as text), code (an ErrorCode) and value (the value\n"
    "    refused, as given).\"\"\"\n"
    "\n"
    "    element = None\n"
    "    byte = None\n"
    "    reason = None\n"
    "    code = None\n"
    "    value = None\n";

/* Runs python_source in a namespace of its own, as the module dirwarp,
 * and adds the classes it made to module. */
static int run_python_source(PyObject *module, State *st)
{
    PyObject *source =
        PyUnicode_FromFormat(python_source, DIRWARP_ENOEQ, DIRWARP_EMANYEQ,
                             DIRWARP_EESCAPE, DIRWARP_EENDESCAPE, DIRWARP_ENUL);
    PyObject *globals = source != NULL ? PyDict_New() : NULL;
    PyObject *builtins = PyEval_GetBuiltins(); /* borrowed */
    PyObject *exec = builtins != NULL && globals != NULL
                         ? PyDict_GetItemString(builtins, "exec")
                         : NULL; /* borrowed */
    PyObject *name = exec != NULL ? PyModule_GetNameObject(module) : NULL;
    PyObject *done = NULL;
    if (name != NULL && PyDict_SetItemString(globals, "__name__", name) == 0 &&
        PyDict_SetItemString(globals, "__builtins__", builtins) == 0)
        done = PyObject_CallFunctionObjArgs(exec, source, globals, NULL);
    Py_XDECREF(name);
    int rc = -1;
    if (done != NULL) {
        st->error_code = PyDict_GetItemString(globals, "ErrorCode");
        st->map_error = PyDict_GetItemString(globals, "MapError");
        Py_XINCREF(st->error_code);
        Py_XINCREF(st->map_error);
        if (st->error_code != NULL && st->map_error != NULL &&
            PyModule_AddObjectRef(module, "ErrorCode", st->error_code) == 0 &&
            PyModule_AddObjectRef(module, "MapError", st->map_error) == 0)
            rc = 0;
    }
    if (rc < 0 && !PyErr_Occurred())
        PyErr_SetString(PyExc_SystemError, "dirwarp: no ErrorCode or MapError");
    Py_XDECREF(done);
    Py_XDECREF(globals);
    Py_XDECREF(source);
    return rc;
}

/* Whether the file-system codec is UTF-8 with surrogateescape. */
static int check_fs_utf8(void)
{
    PyObject *sys = PyImport_ImportModule("sys");
    if (sys == NULL)
        return -1;
    PyObject *encoding =
        PyObject_CallMethod(sys, "getfilesystemencoding", NULL);
    PyObject *errors =
        encoding != NULL
            ? PyObject_CallMethod(sys, "getfilesystemencodeerrors", NULL)
            : NULL;
    Py_DECREF(sys);
    int rc = -1;
    if (errors != NULL) {
        rc = PyUnicode_CompareWithASCIIString(encoding, "utf-8") == 0 &&
             PyUnicode_CompareWithASCIIString(errors, "surrogateescape") == 0;
    }
    Py_XDECREF(encoding);
    Py_XDECREF(errors);
    return rc;
}

static PyStructSequence_Field explanation_fields[] = {
    {"strings", "the name by the strings rule (dirwarp-strings)"},
    {"strings_element",
     "the element that decided it, from 1; None when none did"},
    {"paths", "the name by the paths rule (dirwarp-paths)"},
    {"paths_element",
     "the element that decided it, from 1; None when none did"},
    {NULL, NULL},
};

static PyStructSequence_Desc explanation_desc = {
    "dirwarp.Explanation",
    "What both rules make of one name, and the element that decided each.",
    explanation_fields,
    4,
};

/* Fills the state of a new module object and adds its names. */
static int module_exec(PyObject *module)
{
    State *st = state_of(module);
    st->map_type =
        (PyTypeObject *)PyType_FromModuleAndSpec(module, &Map_spec, NULL);
    if (st->map_type == NULL ||
        PyModule_AddObjectRef(module, "Map", (PyObject *)st->map_type) < 0)
        return -1;
    st->explanation_type = PyStructSequence_NewType(&explanation_desc);
    if (st->explanation_type == NULL ||
        PyModule_AddObjectRef(module, "Explanation",
                              (PyObject *)st->explanation_type) < 0)
        return -1;
    if (run_python_source(module, st) < 0)
        return -1;
    st->fs_is_utf8 = check_fs_utf8();
    if (st->fs_is_utf8 < 0)
        return -1;
    return PyModule_AddStringConstant(module, "__version__", dirwarp_version());
}

static int module_traverse(PyObject *module, visitproc visit, void *arg)
{
    State *st = state_of(module);
    Py_VISIT(st->map_type);
    Py_VISIT(st->explanation_type);
    Py_VISIT(st->map_error);
    Py_VISIT(st->error_code);
    return 0;
}

static int module_clear(PyObject *module)
{
    State *st = state_of(module);
    Py_CLEAR(st->map_type);
    Py_CLEAR(st->explanation_type);
    Py_CLEAR(st->map_error);
    Py_CLEAR(st->error_code);
    return 0;
}

static void module_free(void *module)
{
    (void)module_clear((PyObject *)module);
}

static PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, (void *)module_exec},
    {0, NULL},
};

static struct PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,         .m_name = "dirwarp",
    .m_doc = module_doc,           .m_size = sizeof(State),
    .m_methods = module_methods,   .m_slots = module_slots,
    .m_traverse = module_traverse, .m_clear = module_clear,
    .m_free = module_free,
};

PyMODINIT_FUNC PyInit_dirwarp(void)
{
    return PyModuleDef_Init(&module_def);
}
