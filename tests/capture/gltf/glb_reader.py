"""A reader of binary glTF for the tests, written from the format alone: the JSON, the
accessors (strides, normalisation, offsets), the node's translation and the morph targets."""
import json
import struct

import numpy as np

COMPONENTS = {5120: np.int8, 5121: np.uint8, 5122: np.int16, 5123: np.uint16, 5125: np.uint32, 5126: np.float32}
WIDTHS = {"SCALAR": 1, "VEC2": 2, "VEC3": 3, "VEC4": 4}


class Glb:
    def __init__(self, data):
        magic, version, length = struct.unpack_from("<III", data, 0)
        assert magic == 0x46546C67 and version == 2 and length == len(data)
        json_length, json_type = struct.unpack_from("<II", data, 12)
        assert json_type == 0x4E4F534A
        self.json = json.loads(data[20:20 + json_length])
        bin_length, bin_type = struct.unpack_from("<II", data, 20 + json_length)
        assert bin_type == 0x004E4942
        self.bin = data[28 + json_length:28 + json_length + bin_length]

    def accessor(self, index):
        a = self.json["accessors"][index]
        view = self.json["bufferViews"][a["bufferView"]]
        dtype = np.dtype(COMPONENTS[a["componentType"]])
        width = WIDTHS[a["type"]]
        stride = view.get("byteStride", width * dtype.itemsize)
        start = view.get("byteOffset", 0) + a.get("byteOffset", 0)
        rows = np.ndarray((a["count"], width), dtype=dtype, buffer=self.bin, offset=start,
                          strides=(stride, dtype.itemsize)).copy()
        if a.get("normalized"):
            rows = np.maximum(rows / float(np.iinfo(dtype).max), -1.0)
        return rows

    def translation(self):
        return np.array(self.json["nodes"][0].get("translation", [0, 0, 0]), dtype=np.float64)

    def primitives(self, mode):
        """(positions, moves of every state, indices) of each primitive of the mesh in that mode."""
        for p in self.json["meshes"][0]["primitives"]:
            if p.get("mode", 4) != mode:
                continue
            positions = self.accessor(p["attributes"]["POSITION"]).astype(np.float64)
            moves = [self.accessor(t["POSITION"]).astype(np.float64) for t in p.get("targets", [])]
            yield positions, moves, self.accessor(p["indices"])[:, 0].astype(np.int64)

    def triangles(self):
        """Every triangle's corners in the file's order, at weight 0 and at weight 1 of state 1
        (3 corners each), with the node's translation."""
        rest, moved = [], []
        for positions, moves, indices in self.primitives(4):
            corners = positions[indices]
            rest.append(corners)
            moved.append(corners + moves[0][indices])
        t = self.translation()
        return (np.concatenate(rest).reshape(-1, 3, 3) + t, np.concatenate(moved).reshape(-1, 3, 3) + t)

    def edges(self):
        """Every line of the mesh's separate lines and line strips, as its two ends."""
        out = []
        for positions, moves, indices in self.primitives(1):
            out.append((positions[indices] + self.translation()).reshape(-1, 2, 3))
        for positions, moves, indices in self.primitives(3):
            ends = positions[indices] + self.translation()
            out.append(np.stack([ends[:-1], ends[1:]], axis=1))
        return np.concatenate(out)
