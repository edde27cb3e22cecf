// Elements marked data-quillora-drag-region move the window when pressed; a double
// click toggles maximize, once the button comes up where it went down.
(function () {
  'use strict';
  const internals = window.__QUILLORA_INTERNALS__;
  const attribute = 'data-quillora-drag-region';
  const interactiveTags = new Set(['A', 'BUTTON', 'INPUT', 'SELECT', 'TEXTAREA', 'LABEL',
    'SUMMARY', 'OPTION', 'VIDEO', 'AUDIO', 'IFRAME', 'EMBED', 'OBJECT']);
  const interactiveRoles = new Set(['button', 'checkbox', 'combobox', 'link', 'listbox',
    'menuitem', 'menuitemcheckbox', 'menuitemradio', 'option', 'radio', 'scrollbar',
    'searchbox', 'slider', 'spinbutton', 'switch', 'tab', 'textbox', 'treeitem']);
  let doubleClickAt = null;

  function isDragRegion(element) {
    return element.hasAttribute(attribute) && element.getAttribute(attribute) !== 'false';
  }

  function isInteractive(element) {
    if (interactiveTags.has(element.tagName) || element.isContentEditable) {
      return true;
    }
    const role = element.getAttribute('role');
    if (role && interactiveRoles.has(role.trim().toLowerCase())) {
      return true;
    }
    const tabIndex = element.getAttribute('tabindex');
    return tabIndex !== null && tabIndex.trim() !== '' && Number(tabIndex) >= 0;
  }

  // The first marked element on the event's path, unless an interactive element
  // that is not itself marked comes before it.
  function dragRegionOf(event) {
    for (const target of event.composedPath()) {
      if (!(target instanceof Element)) {
        continue;
      }
      if (isDragRegion(target)) {
        return target;
      }
      if (isInteractive(target)) {
        return null;
      }
    }
    return null;
  }

  document.addEventListener('mousedown', function (event) {
    if (event.button !== 0 || dragRegionOf(event) === null) {
      return;
    }
    event.preventDefault();
    event.stopImmediatePropagation();
    if (event.detail === 2) {
      doubleClickAt = { x: event.clientX, y: event.clientY };
    } else {
      doubleClickAt = null;
      internals.invoke('plugin:window|start_dragging').catch(function () {});
    }
  }, true);

  document.addEventListener('mouseup', function (event) {
    if (event.button !== 0 || doubleClickAt === null) {
      return;
    }
    const at = doubleClickAt;
    doubleClickAt = null;
    if (event.clientX === at.x && event.clientY === at.y && dragRegionOf(event) !== null) {
      internals.invoke('plugin:window|internal_toggle_maximize').catch(function () {});
    }
  }, true);
})();
