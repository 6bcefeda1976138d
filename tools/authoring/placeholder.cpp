// Placeholder until the authoring writers land.
namespace solidar_authoring {}
