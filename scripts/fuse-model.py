#!/usr/bin/python3
"""Writes a PP-OCR model (ONNX) with its chains of elementwise operations fused, giving the
same results with far fewer passes over memory.

The PP-LCNet backbones of the PP-OCRv4 detector and recognizer follow each convolution with
a learnable scalar affine (x * s + b), a hard swish spelt out in four operations
(x * clip(x + 3, 0, 6) / 6) and another scalar affine. ONNX Runtime fuses none of these: it
runs each as a pass over the whole feature map and converts the map out of its blocked
layout and back around them; half of the recognizer's time went there. Rewritten here:
  1. an affine after a convolution goes into the convolution's weights and bias;
  2. the hard swish becomes x * HardSigmoid(x), which the runtime fuses with the
     convolution;
  3. an affine before a pointwise convolution without padding goes into that convolution;
  4. any other affine on a convolution's output becomes a batch normalisation, which the
     runtime keeps in its blocked layout.
Every rewrite is exact up to float rounding (an affine before a padded convolution is not
folded: the padding would no longer be zero). Deterministic: the same model gives the same
file.

Usage: fuse-model.py SOURCE.onnx TARGET.onnx
"""
import sys

import numpy as np
import onnx
from onnx import helper, numpy_helper


class Graph:
    def __init__(self, model):
        self.graph = model.graph
        self.values = {t.name: numpy_helper.to_array(t) for t in self.graph.initializer}
        self.nodes = []
        for n in self.graph.node:
            if n.op_type == 'Constant':
                self.values[n.output[0]] = numpy_helper.to_array(n.attribute[0].t)
            else:
                self.nodes.append(n)
        self.outputs = {o.name for o in self.graph.output}
        self.count = 0

    def scalar(self, name):
        t = self.values.get(name)
        return float(t.reshape(-1)[0]) if t is not None and t.size == 1 else None

    def consumers(self, name):
        return [n for n in self.nodes if name in n.input]

    def producer(self, name):
        return next((n for n in self.nodes if name in n.output), None)

    def only_consumer(self, name, op):
        if name in self.outputs:
            return None
        found = self.consumers(name)
        return found[0] if len(found) == 1 and found[0].op_type == op else None

    def constant(self, prefix, value):
        self.count += 1
        name = f'fused_{prefix}_{self.count}'
        self.values[name] = value.astype(np.float32)
        return name

    def other_input(self, node, name):
        rest = [i for i in node.input if i != name]
        return rest[0] if len(rest) == 1 else None

    def affine_after(self, name):
        """x * s + b applied to `name` alone, as (mul, add, s, b)."""
        mul = self.only_consumer(name, 'Mul')
        s = mul and self.scalar(self.other_input(mul, name))
        add = mul and s is not None and self.only_consumer(mul.output[0], 'Add')
        b = add and self.scalar(self.other_input(add, mul.output[0]))
        return (mul, add, s, b) if add and b is not None else None

    def conv_weights(self, conv):
        w = self.values[conv.input[1]].astype(np.float64)
        b = (self.values[conv.input[2]].astype(np.float64) if len(conv.input) > 2
             else np.zeros(w.shape[0]))
        return w, b

    def set_conv(self, conv, x, w, b):
        inputs = [x, self.constant('w', w), self.constant('b', b)]
        del conv.input[:]
        conv.input.extend(inputs)

    def save(self, model, path):
        used = {i for n in self.nodes for i in n.input}
        del self.graph.node[:]
        self.graph.node.extend(self.nodes)
        del self.graph.initializer[:]
        self.graph.initializer.extend(
            numpy_helper.from_array(self.values[k], k) for k in sorted(used & self.values.keys()))
        onnx.checker.check_model(model)
        onnx.save(model, path)


def attributes(node):
    return {a.name: helper.get_attribute_value(a) for a in node.attribute}


def affines_into_convolutions(g):
    done = 0
    for conv in [n for n in g.nodes if n.op_type == 'Conv']:
        found = g.affine_after(conv.output[0])
        if not found:
            continue
        mul, add, s, b = found
        w, bias = g.conv_weights(conv)
        g.set_conv(conv, conv.input[0], w * s, bias * s + b)
        conv.output[0] = add.output[0]
        g.nodes.remove(mul)
        g.nodes.remove(add)
        done += 1
    return done


def hard_swishes(g):
    done = 0
    for add in [n for n in g.nodes if n.op_type == 'Add']:
        three = [i for i in add.input if g.scalar(i) == 3.0]
        if len(add.input) != 2 or len(three) != 1:
            continue
        x = g.other_input(add, three[0])
        clip = g.only_consumer(add.output[0], 'Clip')
        if clip is None:
            continue
        # The bounds are attributes up to opset 10, inputs from opset 11 on.
        bounds = ((attributes(clip).get('min'), attributes(clip).get('max'))
                  if len(clip.input) == 1 else tuple(g.scalar(i) for i in clip.input[1:3]))
        mul = bounds == (0.0, 6.0) and g.only_consumer(clip.output[0], 'Mul')
        if not mul or x not in mul.input:
            continue
        div = g.only_consumer(mul.output[0], 'Div')
        if div is None or g.scalar(div.input[1]) != 6.0:
            continue
        g.count += 1
        gate = f'fused_hardsigmoid_{g.count}'
        at = g.nodes.index(add)
        for n in (add, clip, mul, div):
            g.nodes.remove(n)
        g.nodes[at:at] = [helper.make_node('HardSigmoid', [x], [gate], alpha=1.0 / 6.0, beta=0.5),
                          helper.make_node('Mul', [x, gate], [div.output[0]])]
        done += 1
    return done


def affines_before_pointwise(g):
    done = 0
    for conv in [n for n in g.nodes if n.op_type == 'Conv']:
        a = attributes(conv)
        if a.get('kernel_shape') != [1, 1] or any(a.get('pads', [0])) or a.get('group', 1) != 1:
            continue
        add = g.producer(conv.input[0])
        if add is None or add.op_type != 'Add' or len(g.consumers(add.output[0])) != 1:
            continue
        mul = next((g.producer(i) for i in add.input if g.producer(i) is not None), None)
        if mul is None or mul.op_type != 'Mul' or len(g.consumers(mul.output[0])) != 1:
            continue
        b = g.scalar(g.other_input(add, mul.output[0]) or '')
        scales = [i for i in mul.input if g.scalar(i) is not None]
        if b is None or len(scales) != 1:
            continue
        w, bias = g.conv_weights(conv)
        g.set_conv(conv, g.other_input(mul, scales[0]), w * g.scalar(scales[0]),
                   bias + b * w.sum(axis=(1, 2, 3)))
        g.nodes.remove(mul)
        g.nodes.remove(add)
        done += 1
    return done


def affines_as_batch_norms(g):
    done = 0
    eps = 1e-5
    for mul in [n for n in g.nodes if n.op_type == 'Mul']:
        scales = [i for i in mul.input if g.scalar(i) is not None]
        if mul not in g.nodes or len(scales) != 1:
            continue
        x = g.other_input(mul, scales[0])
        swish = g.producer(x)
        conv = swish and swish.op_type == 'Mul' and g.producer(swish.input[0])
        add = conv and conv.op_type == 'Conv' and g.only_consumer(mul.output[0], 'Add')
        b = add and g.scalar(g.other_input(add, mul.output[0]) or '')
        if not add or b is None:
            continue
        channels = g.values[conv.input[1]].shape[0]
        inputs = [x,
                  g.constant('scale', np.full(channels, g.scalar(scales[0]) * np.sqrt(1.0 + eps))),
                  g.constant('bias', np.full(channels, b)),
                  g.constant('mean', np.zeros(channels)),
                  g.constant('var', np.ones(channels))]
        at = g.nodes.index(mul)
        g.nodes.remove(mul)
        g.nodes.remove(add)
        g.nodes.insert(at, helper.make_node('BatchNormalization', inputs, [add.output[0]],
                                            epsilon=eps))
        done += 1
    return done


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    model = onnx.load(sys.argv[1])
    g = Graph(model)
    counts = (affines_into_convolutions(g), hard_swishes(g), affines_before_pointwise(g),
              affines_as_batch_norms(g))
    if counts[0] == 0 or counts[1] == 0:
        sys.exit(f'{sys.argv[1]}: not the PP-OCR model this script knows (nothing to fuse)')
    g.save(model, sys.argv[2])
    print(f'{sys.argv[2]}: {counts[0]} + {counts[2]} affines into convolutions, {counts[1]} hard '
          f'swishes, {counts[3]} affines as batch normalisations; {len(g.nodes)} nodes')


if __name__ == '__main__':
    main()
