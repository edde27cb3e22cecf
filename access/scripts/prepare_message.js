// Turns a command payload into a request body and its content type: raw bytes go
// out unchanged, everything else as JSON text.
function prepareMessage(payload, toJson) {
  if (payload instanceof ArrayBuffer || ArrayBuffer.isView(payload) || Array.isArray(payload)) {
    return { contentType: 'application/octet-stream', data: payload };
  }
  return { contentType: 'application/json', data: JSON.stringify(payload, toJson) };
}
