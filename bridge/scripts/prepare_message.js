// Turns a command payload into a request body and its content type: raw bytes go
// out unchanged (a plain array as the bytes it lists), everything else as JSON text.
function prepareMessage(payload, toJson) {
  if (payload instanceof ArrayBuffer || ArrayBuffer.isView(payload)) {
    return { contentType: 'application/octet-stream', data: payload };
  }
  if (Array.isArray(payload)) {
    return { contentType: 'application/octet-stream', data: new Uint8Array(payload) };
  }
  return { contentType: 'application/json', data: JSON.stringify(payload, toJson) };
}
