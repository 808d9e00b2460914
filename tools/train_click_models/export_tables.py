"""C++ tables of a trained xgboost model in the product's node layout.

Nodes are written tree by tree in pre-order (a node, its low subtree, its high
subtree) with indices global to the model. xgboost sends x < t to its "yes"
child and the product sends v <= t' to the low child, so the threshold
written is t' = the next float32 below t: for float32 features v <= t' holds
exactly when v < t.
"""

import json

import numpy as np


def next_float_below(t):
    return float(np.nextafter(np.float32(t), np.float32(-np.inf), dtype=np.float32))


def booster_trees(booster, columns):
    """Each tree as a nested tuple: ("leaf", value) or ("split", feature, threshold, low, high).

    columns maps the booster's feature indices back to the full vector's."""
    model = json.loads(booster.save_raw("json"))
    trees = []
    for tree in model["learner"]["gradient_booster"]["model"]["trees"]:
        left, right = tree["left_children"], tree["right_children"]
        feature, cond = tree["split_indices"], tree["split_conditions"]

        def node(i):
            if left[i] == -1:
                return ("leaf", float(np.float32(cond[i])))
            return ("split", int(columns[feature[i]]), next_float_below(cond[i]), node(left[i]), node(right[i]))

        trees.append(node(0))
    return trees


def flatten(trees):
    """Roots and nodes (feature, threshold, low, high, leaf) in pre-order with global indices."""
    roots, nodes = [], []

    def walk(t):
        i = len(nodes)
        if t[0] == "leaf":
            nodes.append((-1, 0.0, 0, 0, t[1]))
            return i
        nodes.append(None)
        low = walk(t[3])
        high = walk(t[4])
        nodes[i] = (t[1], t[2], low, high, 0.0)
        return i

    for t in trees:
        roots.append(walk(t))
    return roots, nodes


def predict(trees, base, x):
    """The product's prediction in double: v > threshold takes the high child."""
    score = base
    for t in trees:
        while t[0] != "leaf":
            t = t[4] if float(np.float32(x[t[1]])) > t[2] else t[3]
        score = score + t[1]
    return score


def depth(t):
    return 0 if t[0] == "leaf" else 1 + max(depth(t[3]), depth(t[4]))


def write_table(path, symbol, table_name, trees, feature_count_const, depth_const, base_const, header):
    roots, nodes = flatten(trees)
    lines = ["// " + h if h else "//" for h in header]
    lines += [
        "",
        '#include "restoration/declick/tree_models.h"',
        '#include "restoration/declick/tree_table_validation.h"',
        "",
        "namespace ktr {",
        "",
        "namespace {",
        "",
        f"constexpr TreeTable<{len(roots)}, {len(nodes)}> {table_name} = {{",
        "    {",
    ]
    for k in range(0, len(roots), 12):
        lines.append("        " + ", ".join(str(r) for r in roots[k : k + 12]) + ",")
    lines += ["    },", "    {"]
    for f, t, lo, hi, v in nodes:
        if f < 0:
            lines.append(f"        treeLeaf({v!r}),")
        else:
            lines.append(f"        treeSplit({f}, {t!r}, {lo}, {hi}),")
    lines += [
        "    },",
        "};",
        "",
        f"static_assert(validateTreeTable({table_name}, {feature_count_const}, {depth_const}) == TreeTableFault::none);",
        "",
        "} // namespace",
        "",
        f"constinit const TreeEnsemble {symbol} = makeTreeEnsemble({table_name}, {feature_count_const}, {base_const});",
        "",
        "} // namespace ktr",
        "",
    ]
    with open(path, "w") as f:
        f.write("\n".join(lines))
    return len(roots), len(nodes), sum(1 for n in nodes if n[0] < 0)
