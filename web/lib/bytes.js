// Binary messages arrive as ArrayBuffers (WebSocket binaryType "arraybuffer") or as views of one; the
// parsers read both through one Uint8Array view without copying.
export function asBytes(bytes) {
  if (bytes instanceof Uint8Array) return bytes;
  if (bytes instanceof ArrayBuffer) return new Uint8Array(bytes);
  if (ArrayBuffer.isView(bytes)) return new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  return null;
}
