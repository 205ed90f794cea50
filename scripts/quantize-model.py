#!/usr/bin/python3
"""Static int8 quantisation of the fused PP-OCR recognizer (QDQ form), in two steps:

  quantize-model.py probe FUSED.onnx PROBE.onnx
      The model at opset 14 with every tensor the quantised form needs a range for added
      to its outputs; calibrate_recognizer (engine/) records their ranges over rendered
      lines of text.
  quantize-model.py [--kinds K,...] [--tail T] quantize FUSED.onnx RANGES.txt TARGET.onnx
      The model with each chosen convolution and matrix product between a dequantisation
      of its input, its weights (int8, symmetric, one scale per output channel) and its
      bias (int32), and a quantisation of its output (uint8, asymmetric, from the
      recorded range). ONNX Runtime runs such a group as one integer operation.
      --kinds: of pointwise, depthwise, conv, matmul, head (default all);
      --tail: 0 least/greatest values, 1/2/3 the 1e-5/1e-4/1e-3 quantiles (default 2).

Two rewrites keep the integer operations next to each other, so the runtime keeps the map
in one layout between them instead of converting it around every float operation:
  - a scalar affine (a batch normalisation fuse-model.py made) whose output only feeds an
    integer operation goes into that operation's input quantisation;
  - a hard swish x * HardSigmoid(x) between two integer operations multiplies in
    integers, the gate quantised in steps of 1/255.
Measured on this model (ONNX Runtime 1.31): the recognizer's processor time about a
quarter lower, a page's about a fifth; but the corpus reads clearly worse (prose 0.95 % ->
1.96 % CER, horizontal traditional 4.0 % -> 9.5 %), so the engine does not use it.

RANGES.txt: one tensor a line, "name min max" and the quantile pairs. Deterministic: the
same model and ranges give the same file.
"""
import os
import sys

import numpy as np
import onnx
from onnx import helper, numpy_helper

OPSET = 14


def attributes(node):
    return {a.name: helper.get_attribute_value(a) for a in node.attribute}


def upgrade(model):
    """Opset 9 to 14 for the operations of this model whose form changed (Slice's bounds
    and Squeeze's axes became inputs). Softmax changed its meaning only for an axis that
    is not the last; refused if there is one."""
    graph = model.graph
    extra = []
    count = 0

    def constant(values):
        nonlocal count
        count += 1
        name = f'opset14_{count}'
        extra.append(numpy_helper.from_array(np.array(values, dtype=np.int64), name))
        return name

    for node in graph.node:
        a = attributes(node)
        if node.op_type == 'Slice' and 'starts' in a:
            inputs = [node.input[0], constant(a['starts']), constant(a['ends'])]
            if 'axes' in a:
                inputs.append(constant(a['axes']))
            del node.input[:]
            node.input.extend(inputs)
            del node.attribute[:]
        elif node.op_type == 'Squeeze' and 'axes' in a:
            node.input.append(constant(a['axes']))
            del node.attribute[:]
        elif node.op_type == 'Softmax' and a.get('axis', 1) not in (-1, 2, 3):
            sys.exit(f'Softmax over axis {a.get("axis")}: not the model this script knows')
    graph.initializer.extend(extra)
    del model.opset_import[:]
    model.opset_import.append(helper.make_opsetid('', OPSET))


class Model:
    def __init__(self, path):
        self.model = onnx.load(path)
        upgrade(self.model)
        self.graph = self.model.graph
        self.values = {t.name: numpy_helper.to_array(t) for t in self.graph.initializer}

    def uniform_affine(self, node):
        """(s, b) when `node` is a batch normalisation that is one affine x * s + b for
        every channel (as fuse-model.py writes a scalar affine), else None."""
        if node.op_type != 'BatchNormalization' or any(i not in self.values
                                                       for i in node.input[1:5]):
            return None
        scale, bias, mean, var = (self.values[i].astype(np.float64) for i in node.input[1:5])
        eps = attributes(node).get('epsilon', 1e-5)
        s = scale / np.sqrt(var + eps)
        b = bias - mean * s
        if np.ptp(s) > 1e-7 * abs(s[0]) or np.ptp(b) > 1e-7 * max(abs(b[0]), 1e-12):
            return None
        return float(s[0]), float(b[0])

    def quantisable(self, node):
        """Whether `node` is a convolution or matrix product with constant weights."""
        return node.op_type in ('Conv', 'MatMul') and node.input[1] in self.values


def probe(source, target):
    m = Model(source)
    names = []
    for node in filter(m.quantisable, m.graph.node):
        for name in (node.input[0], node.output[0]):
            if name not in names:
                names.append(name)
    known = {o.name for o in m.graph.output}
    for name in names:
        if name not in known:
            m.graph.output.append(helper.make_empty_tensor_value_info(name))
    onnx.save(m.model, target)
    print(f'{target}: {len(names)} tensors to calibrate')


def read_ranges(path, tail):
    """Each tensor's range: its least and greatest value (tail 0) or the pair of quantiles
    of the tail-th column pair (1: 1e-5, 2: 1e-4, 3: 1e-3 of the values left out)."""
    ranges = {}
    with open(path, encoding='utf-8') as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 3 + 2 * tail:
                ranges[parts[0]] = (float(parts[1 + 2 * tail]), float(parts[2 + 2 * tail]))
    return ranges


def activation_scale(low, high):
    """uint8 scale and zero point covering [low, high] and 0."""
    low, high = min(low, 0.0), max(high, 0.0)
    scale = (high - low) / 255.0 if high > low else 1.0
    zero = int(np.clip(round(-low / scale), 0, 255))
    return np.float32(scale), np.uint8(zero)


KINDS = ('pointwise', 'depthwise', 'conv', 'matmul', 'head')


def kind(m, node):
    """Which of KINDS a quantisable node is."""
    w = m.values[node.input[1]]
    if node.op_type == 'MatMul':
        return 'head' if w.shape[1] > 1000 else 'matmul'
    if attributes(node).get('group', 1) > 1:
        return 'depthwise'
    return 'pointwise' if list(w.shape[2:]) == [1, 1] else 'conv'


def quantize(source, ranges_path, target, kinds=KINDS, tail=2):
    m = Model(source)
    ranges = read_ranges(ranges_path, tail)
    values = m.values

    def taken(node):
        return (m.quantisable(node) and node.input[0] in ranges and node.output[0] in ranges
                and kind(m, node) in kinds)

    # A scalar affine whose output only feeds integer operations goes into the
    # quantisation of its input: q = round(x * s / S + b / S) + Z, with S set so that b / S
    # is a whole number; the batch normalisation left between them would keep the map in
    # another layout (two transpositions each).
    consumers = {}
    for n in m.graph.node:
        for i in n.input:
            consumers.setdefault(i, []).append(n)
    folded = {}
    for n in m.graph.node:
        affine = m.uniform_affine(n)
        if (affine and affine[0] > 0 and len(consumers.get(n.input[0], [])) == 1
                and n.output[0] in ranges
                and all(taken(c) and c.input[0] == n.output[0]
                        for c in consumers.get(n.output[0], []))):
            folded[n.output[0]] = (n.input[0],) + affine
    nodes = []
    added = []
    quantised = {}  # float tensor -> its dequantised copy
    scales = {}  # float tensor -> the scale of that copy
    done = 0

    def initializer(name, array):
        added.append(numpy_helper.from_array(array, name))
        return name

    def through_qdq(name):
        """The tensor quantised and dequantised again (once per tensor)."""
        if name in quantised:
            return quantised[name]
        scale, zero = activation_scale(*ranges[name])
        if name in folded:
            x, a, b = folded[name]
            k = round(b / float(scale))
            if k != 0:
                scale = np.float32(b / k)
            low = min(ranges[name][0], 0.0)
            zero = int(np.clip(round(-low / float(scale)), 0, 255))
            if 0 <= zero + k <= 255:
                s = initializer(name + '_scale', np.array(scale, dtype=np.float32))
                z = initializer(name + '_zero', np.array(zero, dtype=np.uint8))
                sx = initializer(x + '_fscale', np.array(scale / a, dtype=np.float32))
                zx = initializer(x + '_fzero', np.array(zero + k, dtype=np.uint8))
                nodes.append(helper.make_node('QuantizeLinear', [x, sx, zx], [name + '_q']))
                nodes.append(helper.make_node('DequantizeLinear', [name + '_q', s, z],
                                              [name + '_dq']))
                quantised[name] = name + '_dq'
                scales[name] = float(scale)
                return quantised[name]
            sys.exit(f'{name}: the affine cannot go into the quantisation')
        s = initializer(name + '_scale', np.array(scale, dtype=np.float32))
        z = initializer(name + '_zero', np.array(zero, dtype=np.uint8))
        nodes.append(helper.make_node('QuantizeLinear', [name, s, z], [name + '_q']))
        nodes.append(helper.make_node('DequantizeLinear', [name + '_q', s, z], [name + '_dq']))
        quantised[name] = name + '_dq'
        scales[name] = float(scale)
        return quantised[name]

    for node in list(m.graph.node):
        if node.op_type == 'BatchNormalization' and node.output[0] in folded:
            continue
        if not taken(node):
            nodes.append(node)
            continue
        is_conv = node.op_type == 'Conv'
        w = values[node.input[1]].astype(np.float64)
        axis = 0 if is_conv else 1
        other = tuple(i for i in range(w.ndim) if i != axis)
        shape = [-1 if i == axis else 1 for i in range(w.ndim)]
        x = through_qdq(node.input[0])
        x_scale = scales[node.input[0]]
        w_scale = np.maximum(np.abs(w).max(axis=other), 1e-12) / 127.0
        if is_conv and len(node.input) > 2:
            # A channel whose weights are all but zero keeps its bias within int32.
            bias = np.abs(values[node.input[2]].astype(np.float64))
            w_scale = np.maximum(w_scale, bias / (x_scale * 2.0**30))
        w_q = np.clip(np.round(w / w_scale.reshape(shape)), -127, 127).astype(np.int8)
        base = node.name or node.output[0]
        ws = initializer(base + '_w_scale', w_scale.astype(np.float32))
        wz = initializer(base + '_w_zero', np.zeros(w_scale.shape, dtype=np.int8))
        wq = initializer(base + '_w_q', w_q)
        nodes.append(helper.make_node('DequantizeLinear', [wq, ws, wz], [base + '_w_dq'],
                                      axis=axis))
        inputs = [x, base + '_w_dq']
        if is_conv and len(node.input) > 2:
            b = values[node.input[2]].astype(np.float64)
            b_scale = (x_scale * w_scale.astype(np.float32).astype(np.float64))
            b_q = np.round(b / b_scale).astype(np.int32)
            bs = initializer(base + '_b_scale', b_scale.astype(np.float32))
            bz = initializer(base + '_b_zero', np.zeros(b_scale.shape, dtype=np.int32))
            bq = initializer(base + '_b_q', b_q)
            nodes.append(helper.make_node('DequantizeLinear', [bq, bs, bz], [base + '_b_dq'],
                                          axis=0))
            inputs.append(base + '_b_dq')
        out = node.output[0]
        raw = out + '_float'
        nodes.append(helper.make_node(node.op_type, inputs, [raw], name=node.name,
                                      **attributes(node)))
        scale, zero = activation_scale(*ranges[out])
        s = initializer(out + '_scale', np.array(scale, dtype=np.float32))
        z = initializer(out + '_zero', np.array(zero, dtype=np.uint8))
        nodes.append(helper.make_node('QuantizeLinear', [raw, s, z], [out + '_q']))
        nodes.append(helper.make_node('DequantizeLinear', [out + '_q', s, z], [out]))
        quantised[out] = out
        scales[out] = float(scale)
        done += 1

    # A hard swish between integer operations, x * HardSigmoid(x), multiplies in integers
    # too: the gate (0..1) quantised in steps of 1/255, x taken as it was quantised.
    producers = {o: n for n in nodes for o in n.output}
    users = {}
    for n in nodes:
        for i in n.input:
            users.setdefault(i, []).append(n)
    gated = []
    for n in nodes:
        if n.op_type != 'HardSigmoid':
            continue
        x = n.input[0]
        dq = producers.get(x)
        mul = users.get(n.output[0], [])
        if (dq is None or dq.op_type != 'DequantizeLinear' or len(mul) != 1
                or mul[0].op_type != 'Mul' or x not in mul[0].input):
            continue
        if not all(u.op_type == 'QuantizeLinear' for u in users.get(mul[0].output[0], [])):
            continue
        gated.append(n)
    s_gate = initializer('gate_scale', np.array(1 / 255, dtype=np.float32))
    z_gate = initializer('gate_zero', np.array(0, dtype=np.uint8))
    for n in gated:
        g = n.output[0]
        n.output[0] = g + '_float'
        at = nodes.index(n) + 1
        nodes[at:at] = [
            helper.make_node('QuantizeLinear', [g + '_float', s_gate, z_gate], [g + '_q']),
            helper.make_node('DequantizeLinear', [g + '_q', s_gate, z_gate], [g])]
    gates = len(gated)

    del m.graph.node[:]
    m.graph.node.extend(nodes)
    used = {i for n in nodes for i in n.input}
    keep = [t for t in m.graph.initializer if t.name in used]
    del m.graph.initializer[:]
    m.graph.initializer.extend(keep + added)
    onnx.checker.check_model(m.model)
    onnx.save(m.model, target)
    print(f'{target}: {done} operations in int8, '
          f'{len(folded)} affines in quantisations, {gates} integer gates')


def main():
    args = sys.argv[1:]
    options = {'--kinds': ','.join(KINDS), '--tail': '2'}
    while len(args) > 1 and args[0] in options:
        options[args[0]] = args[1]
        args = args[2:]
    if len(args) == 3 and args[0] == 'probe':
        probe(args[1], args[2])
    elif len(args) == 4 and args[0] == 'quantize':
        kinds = options['--kinds'].split(',')
        if not set(kinds) <= set(KINDS) or options['--tail'] not in ('0', '1', '2', '3'):
            sys.exit(__doc__)
        quantize(args[1], args[2], args[3], kinds, int(options['--tail']))
    else:
        sys.exit(__doc__)


if __name__ == '__main__':
    main()
