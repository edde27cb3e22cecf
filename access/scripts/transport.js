(function () {
  'use strict';
  // These constants stay inside this closure: page code can reach the transport
  // function below, never the key itself.
  const invokeKey = __QUILLORA_INVOKE_KEY__;
  const platformName = __QUILLORA_PLATFORM__;
  const channelFetchCommand = __QUILLORA_CHANNEL_FETCH_COMMAND__;
  __QUILLORA_PREPARE_MESSAGE_FN__
  void invokeKey;
  void platformName;
  void channelFetchCommand;
  void prepareMessage;
})();
