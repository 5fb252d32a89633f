// Forms: window states, showing, closing, messages, modal loops and the
// application object.
#include <gtest/gtest.h>

#include "platform/toolkit/Forms.h"
#include "tests/unit/support/HeadlessFixture.h"
#include "tests/unit/support/SmallStack.h"

namespace platform {
namespace {

// Drives forms through the Windows-style calls and the application object, with a headless backend
// in place of a real desktop. Work that a real program would leave to its message loop is queued
// there, so a test acts first, calls RunPending and then checks the outcome. Modal tests hook
// onModal, which the backend calls from inside ShowModal, to play the user. The backend also
// records message boxes, state changes, sleeps and focus for comparison. Forms that free
// themselves are created with new and afterwards looked up by handle, since their pointers are
// dead by then.
class FormsTest : public HeadlessTest {};

// An 800 x 600 form that notes its window state at each resize. OnResize is assigned after
// SetBounds, so the size given in the constructor leaves no entry in the list.
struct Sized : TForm {
  explicit Sized(TForm* owner = nullptr, std::string name = "Sized")
      : TForm(owner, std::move(name)) {
    SetBounds(0, 0, 800, 600);
    OnResize = [this](TForm&) { resizes.push_back(WindowState()); };
  }
  std::vector<TWindowState> resizes;
};

TEST_F(FormsTest, ShowWindowMaximisesToTheWorkAreaAndRestores) {
  Sized form;
  form.Position = TPosition::poScreenCenter;
  form.Show();
  // Centred in the 1920 x 1040 work area: (1920 - 800) / 2 = 560 and (1040 - 600) / 2 = 220.
  EXPECT_EQ(form.BoundsRect(), (TRect{560, 220, 800, 600}));

  ShowWindow(form.Handle(), SW_SHOWMAXIMIZED);
  EXPECT_EQ(form.WindowState(), TWindowState::wsMaximized);
  EXPECT_EQ(form.BoundsRect(), (TRect{0, 0, 1920, 1040}));
  EXPECT_EQ(form.RestoredBounds(), (TRect{560, 220, 800, 600}));
  // An ASSERT, because calling back() on an empty vector is undefined.
  ASSERT_FALSE(form.resizes.empty());
  EXPECT_EQ(form.resizes.back(), TWindowState::wsMaximized);

  ShowWindow(form.Handle(), SW_SHOWNORMAL);
  EXPECT_EQ(form.WindowState(), TWindowState::wsNormal);
  EXPECT_EQ(form.BoundsRect(), (TRect{560, 220, 800, 600}));
  EXPECT_EQ(form.resizes.back(), TWindowState::wsNormal);

  ShowWindow(form.Handle(), SW_MINIMIZE);
  EXPECT_EQ(form.WindowState(), TWindowState::wsMinimized);
  // One entry for each of the three ShowWindow calls; the first Show adds none.
  ASSERT_EQ(Headless().windowStates.size(), 3u);
  EXPECT_EQ(Headless().windowStates[0].form, "Sized");
  EXPECT_EQ(Headless().windowStates[0].state, TWindowState::wsMaximized);
}

TEST_F(FormsTest, WindowManagerMovesAndResizesReachTheHandlers) {
  Sized form;
  int moves = 0;
  form.OnMove = [&](TForm&) { ++moves; };
  form.Show();
  // Only the position differs from the form's 0, 0, 800, 600, so OnMove runs and OnResize does
  // not. The next call changes only the width and does the reverse.
  form.NativeBoundsChanged(10, 20, 800, 600);
  EXPECT_EQ(moves, 1);
  EXPECT_TRUE(form.resizes.empty());
  form.NativeBoundsChanged(10, 20, 900, 600);
  EXPECT_EQ(moves, 1);
  EXPECT_EQ(form.resizes.size(), 1u);
  EXPECT_EQ(form.RestoredBounds(), (TRect{10, 20, 900, 600}));
}

TEST_F(FormsTest, MaximisedHeightIsLimitedByTheConstraint) {
  Sized form;
  form.ConstraintsMaxHeight = 900;
  form.Show();
  form.SetWindowState(TWindowState::wsMaximized);
  // The work area would give 1040, but the constraint cuts it to 900. It holds for a direct
  // assignment to Height as well.
  EXPECT_EQ(form.Height, 900);
  form.Height = 2000;
  EXPECT_EQ(form.Height, 900);
}

TEST_F(FormsTest, OwnerCentredFormSitsOverItsOwner) {
  Sized owner;
  owner.SetBounds(100, 100, 800, 600);
  TForm child(&owner, "child");
  child.SetBounds(0, 0, 200, 100);
  child.Position = TPosition::poOwnerFormCenter;
  child.Show();
  // The child is centred on the owner's rectangle, not the screen: 100 + (800 - 200) / 2 = 400 and
  // 100 + (600 - 100) / 2 = 350.
  EXPECT_EQ(child.BoundsRect(), (TRect{400, 350, 200, 100}));
}

TEST_F(FormsTest, OnShowFiresEachTimeTheFormBecomesVisible) {
  Sized form;
  int shows = 0;
  form.OnShow = [&](TForm&) { ++shows; };
  form.Show();
  // The form is already visible, so this second call must not fire OnShow again.
  form.Show();
  EXPECT_EQ(shows, 1);
  form.Hide();
  form.Visible = true;  // assigning Visible shows it too
  EXPECT_EQ(shows, 2);
  EXPECT_TRUE(form.Realized());
}

TEST_F(FormsTest, CloseHidesByDefaultAndRefusalKeepsItOpen) {
  Sized form;
  form.Show();
  bool allow = false;
  form.OnCloseQuery = [&](TForm&, bool& canClose) { canClose = allow; };
  form.Close();
  EXPECT_TRUE(form.Visible);
  allow = true;
  form.Close();
  EXPECT_FALSE(form.Visible);
  // Closing only hid the form: its handle still leads to the same object, which can be shown
  // again.
  EXPECT_EQ(FindForm(form.Handle()), &form);
}

TEST_F(FormsTest, CaFreeDestroysTheFormAtALaterTurnOnly) {
  auto* form = new Sized;
  // Taken while the form is alive, because after RunPending the pointer must no longer be used,
  // not even to ask for the handle.
  THandle handle = form->Handle();
  form->OnClose = [](TForm&, TCloseAction& action) { action = TCloseAction::caFree; };
  form->Show();
  form->Close();
  EXPECT_EQ(FindForm(handle), form);  // still alive inside the caller's handler
  Headless().RunPending();
  EXPECT_EQ(FindForm(handle), nullptr);
}

TEST_F(FormsTest, OwnedFormsGoWithTheirOwnerAndAppFormsWithTheApplication) {
  auto* owner = App().CreateForm<Sized>();
  auto* owned = new Sized(owner, "owned");
  THandle ownedHandle = owned->Handle();
  auto* freed = App().CreateForm<Sized>(nullptr, "freed");
  freed->OnClose = [](TForm&, TCloseAction& action) { action = TCloseAction::caFree; };
  freed->Close();
  Headless().RunPending();  // freed early: the application must not free it again

  EXPECT_EQ(App().MainForm(), owner);
  // Deleting the owner takes the owned form with it. The application must also forget its main
  // form, or MainForm would return a dangling pointer.
  delete owner;
  EXPECT_EQ(FindForm(ownedHandle), nullptr);
  EXPECT_EQ(App().MainForm(), nullptr);
}

// Each form owned by the one before: freeing the first frees them all, each
// while its owner is still there, without recursing once per form.
TEST_F(FormsTest, ALongChainOfOwnedFormsIsFreedWithoutRecursion) {
  // Counts its own destruction, and counts itself as orphaned if its owner's handle is no longer
  // registered by then. This body runs before the TForm destructor, so it sees the state in which
  // the form starts to go. The counters are references to locals of the test, which outlive the
  // chain.
  struct Link : TForm {
    Link(TForm* owner, int& freed, int& orphaned)
        : TForm(owner, "Link"),
          freed_(freed),
          orphaned_(orphaned),
          ownerHandle_(owner != nullptr ? owner->Handle() : 0) {}
    ~Link() override {
      ++freed_;
      if (ownerHandle_ != 0 && FindForm(ownerHandle_) == nullptr) ++orphaned_;
    }
    int& freed_;
    int& orphaned_;
    THandle ownerHandle_;
  };
  // On the default stack of 512 KB this leaves about 26 bytes per form, far too little for one
  // nested destructor call each.
  constexpr int kChain = 20000;
  int freed = 0;
  int orphaned = 0;
  std::vector<THandle> chain;
  TForm* link = nullptr;
  for (int i = 0; i < kChain; ++i) {
    link = new Link(link, freed, orphaned);
    chain.push_back(link->Handle());
  }
  TForm* first = FindForm(chain.front());
  // Only the first form is deleted here; the other 19999 must follow through ownership.
  RunOnSmallStack([first] { delete first; });

  EXPECT_EQ(freed, kChain);
  EXPECT_EQ(orphaned, 0);
  for (THandle handle : chain) ASSERT_EQ(FindForm(handle), nullptr);
}

TEST_F(FormsTest, CreateFormRunsOnCreateAndTheFirstIsTheMainForm) {
  struct Created : TForm {
    Created() : TForm(nullptr, "Created") {
      // The handler is assigned in the constructor, so CreateForm has to call it after
      // construction has finished. A plain new would not be expected to set the flag.
      OnCreate = [this](TForm&) { created = true; };
    }
    bool created = false;
  };
  auto* first = App().CreateForm<Created>();
  auto* second = App().CreateForm<Created>();
  EXPECT_TRUE(first->created);
  EXPECT_TRUE(second->created);
  EXPECT_EQ(App().MainForm(), first);
}

TEST_F(FormsTest, ClosingTheMainFormEndsTheLoop) {
  auto* main = App().CreateForm<Sized>();
  // Both tasks are queued before Run starts. The first closes the main form, and Run must then
  // return without taking the second from the queue, which would fail the test.
  Headless().Post([main] { main->Close(); });
  Headless().Post([] { ADD_FAILURE() << "the loop went on after the main form closed"; });
  App().Run();
  EXPECT_TRUE(App().Terminated());
  EXPECT_TRUE(main->Realized());  // Run showed it
}

TEST_F(FormsTest, RunReturnsAtOnceWhenTerminatedBeforehand) {
  auto* main = App().CreateForm<Sized>();
  int shows = 0;
  main->OnShow = [&](TForm&) { ++shows; };
  // The request has to survive until Run looks at it; Run then returns without showing the main
  // form.
  App().Terminate();
  App().Run();
  EXPECT_EQ(shows, 0);
}

TEST_F(FormsTest, PostedMessagesReachLiveFormsAndAreDroppedForDeadOnes) {
  auto* form = new Sized;
  THandle handle = form->Handle();
  std::vector<std::uintptr_t> handled;
  form->SetMessageHandler(WM_USER + 2, [&](TMessage& m) { handled.push_back(m.WParam); });
  EXPECT_TRUE(PostMessage(handle, WM_USER + 2, 7, 0));
  EXPECT_TRUE(handled.empty());  // not before the loop gets there
  Headless().RunPending();
  EXPECT_EQ(handled, (std::vector<std::uintptr_t>{7}));

  // The post succeeds because the form still exists, but the form dies before the queue is run.
  // The message must then be dropped, so the count stays at 1. A post to the dead handle is
  // refused right away.
  EXPECT_TRUE(PostMessage(handle, WM_USER + 2, 8, 0));
  delete form;
  Headless().RunPending();
  EXPECT_EQ(handled.size(), 1u);
  EXPECT_FALSE(PostMessage(handle, WM_USER + 2, 9, 0));
}

TEST_F(FormsTest, SendMessageHandlesAtOnceAndErrorsAreReported) {
  Sized form;
  form.SetMessageHandler(WM_USER + 5, [](TMessage&) { throw std::runtime_error("bad message"); });
  // The handler's exception does not come out of SendMessage; its text goes to a message box
  // instead.
  SendMessage(form.Handle(), WM_USER + 5, 0, 0);
  SendMessage(form.Handle(), WM_USER + 6, 0, 0);  // no handler: nothing happens
  EXPECT_EQ(Headless().messageBoxes, (std::vector<std::string>{"bad message"}));
}

struct Dialog : TForm {
  // The button is a member with its own initializer, so it exists by the time this body sets its
  // result. It is also destroyed before the TForm part, while its parent is still there.
  Dialog() : TForm(nullptr, "Dialog") { ok.ModalResult = mrOK; }
  TBitBtn ok{this, "ok"};
};

TEST_F(FormsTest, ModalLoopEndsWithTheButtonsResult) {
  Dialog dialog;
  bool wasModal = false;
  Headless().onModal = [&](TForm& form) {
    wasModal = form.IsModal();
    // The click copies the button's ModalResult to the form, and that ends the loop inside
    // ShowModal.
    dialog.ok.FireClick();
  };
  EXPECT_EQ(dialog.ShowModal(), mrOK);
  EXPECT_TRUE(wasModal);
  EXPECT_FALSE(dialog.IsModal());
  EXPECT_FALSE(dialog.Visible);
}

TEST_F(FormsTest, ModalLoopEndsWhenAPostedTaskAnswersIt) {
  Dialog dialog;
  // Nothing is answered inside the hook itself: the modal loop has to process the posted message
  // before the result is set.
  Headless().onModal = [&](TForm&) { PostMessage(dialog.Handle(), WM_USER + 9, 0, 0); };
  dialog.SetMessageHandler(WM_USER + 9, [&](TMessage&) { dialog.ModalResult = mrOK; });
  EXPECT_EQ(dialog.ShowModal(), mrOK);
}

TEST_F(FormsTest, ClosingOrLeavingAModalFormCancelsIt) {
  Dialog dialog;
  Headless().onModal = [&](TForm& form) { form.Close(); };
  EXPECT_EQ(dialog.ShowModal(), mrCancel);
  // With no hook and nothing queued, the headless loop has no one to answer the dialog, and
  // ShowModal returns mrCancel instead of waiting forever.
  Headless().onModal = nullptr;
  EXPECT_EQ(dialog.ShowModal(), mrCancel);
}

TEST_F(FormsTest, ModalFormFreedOnCloseIsGoneAfterwards) {
  auto* dialog = new Dialog;
  THandle handle = dialog->Handle();
  dialog->OnClose = [](TForm&, TCloseAction& action) { action = TCloseAction::caFree; };
  Headless().onModal = [](TForm& form) { form.Close(); };
  // ShowModal still returns its result although the form asked to be freed. The form is looked up
  // by handle only after the queue has run.
  EXPECT_EQ(dialog->ShowModal(), mrCancel);
  Headless().RunPending();
  EXPECT_EQ(FindForm(handle), nullptr);
}

TEST_F(FormsTest, ShowMessageAndSleepReachTheBackend) {
  App().SetTitle("检测站收费系统");
  ShowMessage("只能运行一个程序");
  Sleep(5);
  App().Minimize();
  EXPECT_EQ(Headless().applicationTitle, "检测站收费系统");
  EXPECT_EQ(Headless().messageBoxes, (std::vector<std::string>{"只能运行一个程序"}));
  EXPECT_EQ(Headless().sleeps, (std::vector<int>{5}));
  // Sleep moves the virtual clock from 0 to 5 instead of really waiting.
  EXPECT_EQ(Headless().Now(), 5);
  EXPECT_EQ(Headless().applicationMinimized, 1);
}

TEST_F(FormsTest, TimersFireOnTheVirtualClockInOrder) {
  std::vector<int> fired;
  Headless().StartTimer(20, [&] { fired.push_back(20); });
  TimerId stopped = Headless().StartTimer(10, [&] { fired.push_back(-1); });
  Headless().StartTimer(10, [&] { fired.push_back(10); });
  Headless().StopTimer(stopped);
  Headless().Sleep(30);  // sleeping fires nothing
  EXPECT_TRUE(fired.empty());
  // The clock already stands at 30, past both due times, so advancing by nothing fires the timers.
  // They run by due time, 10 before 20, although 20 was started first. Each fires once and is then
  // gone.
  Headless().AdvanceTime(0);
  EXPECT_EQ(fired, (std::vector<int>{10, 20}));
  EXPECT_FALSE(Headless().HasTimers());
}

TEST_F(FormsTest, MoveDragAndFocusAreRecorded) {
  Sized form;
  TEdit edit(&form, "edmsg");
  StartWindowMove(form.Handle());
  form.FocusControl(edit);
  EXPECT_EQ(Headless().moveDrags, (std::vector<std::string>{"Sized"}));
  EXPECT_EQ(Headless().focusedControls, (std::vector<std::string>{"edmsg"}));
}

// --- the application minimised as a family ---

struct FamilyMember {
  const char* name;
  // False for a form that is created but not shown; its window state is set all the same.
  bool shown;
  TWindowState before;    // when the application is minimised
  TWindowState restored;  // once the main form is back
};

TEST_F(FormsTest, RestoringTheMainFormBringsBackExactlyTheWindowsThatWereUp) {
  using enum TWindowState;
  struct Case {
    const char* name;
    TWindowState mainBefore;
    std::vector<FamilyMember> others;
  };
  const Case cases[] = {
      {"every window up",
       wsMaximized,
       {{"a", true, wsNormal, wsNormal}, {"b", true, wsMaximized, wsMaximized}}},
      {"some down already",
       wsNormal,
       {{"a", true, wsMinimized, wsMinimized},
        {"b", true, wsMaximized, wsMaximized},
        {"c", true, wsNormal, wsNormal}}},
      {"hidden ones stay hidden",
       wsMaximized,
       {{"a", false, wsNormal, wsNormal}, {"b", true, wsNormal, wsNormal}}},
      {"every other window down",
       wsNormal,
       {{"a", true, wsMinimized, wsMinimized}, {"b", true, wsMinimized, wsMinimized}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TApplication app;  // each case's first form is the main form
    auto* main = app.CreateForm<Sized>(nullptr, "main");
    main->Show();
    main->SetWindowState(c.mainBefore);
    std::vector<Sized*> others;
    for (const FamilyMember& member : c.others) {
      others.push_back(app.CreateForm<Sized>(nullptr, member.name));
      if (member.shown) others.back()->Show();
      others.back()->SetWindowState(member.before);
    }

    // Minimising only asks for the change, so the states are checked after the queue has run.
    app.Minimize();
    Headless().RunPending();
    EXPECT_EQ(main->WindowState(), wsMinimized);
    for (std::size_t i = 0; i < others.size(); ++i) {
      SCOPED_TRACE(c.others[i].name);
      // A hidden window is left out of the minimising and keeps the state it had.
      EXPECT_EQ(others[i]->WindowState(), c.others[i].shown ? wsMinimized : c.others[i].before);
    }

    Headless().SimulateRestore(*main);
    Headless().RunPending();
    EXPECT_EQ(main->WindowState(), c.mainBefore);
    for (std::size_t i = 0; i < others.size(); ++i) {
      SCOPED_TRACE(c.others[i].name);
      // Windows that were minimised before the application was must stay down. The application
      // therefore has to remember which ones it took down itself, and in which state each was.
      EXPECT_EQ(others[i]->WindowState(), c.others[i].restored);
      EXPECT_EQ(others[i]->Visible, c.others[i].shown);
    }
  }
}

TEST_F(FormsTest, OnlyTheMainFormBringsTheFamilyBackAndClosedWindowsStayClosed) {
  auto* main = App().CreateForm<Sized>(nullptr, "main");
  auto* restoredAlone = App().CreateForm<Sized>(nullptr, "alone");
  auto* closed = App().CreateForm<Sized>(nullptr, "closed");
  auto* freed = App().CreateForm<Sized>(nullptr, "freed");
  auto* waiting = App().CreateForm<Sized>(nullptr, "waiting");
  for (Sized* form : {main, restoredAlone, closed, freed, waiting}) form->Show();
  App().Minimize();
  EXPECT_EQ(main->WindowState(), TWindowState::wsNormal);  // the window manager does it later
  Headless().RunPending();

  // Restoring a form other than the main one brings up that form alone; "waiting" stays minimised.
  Headless().SimulateRestore(*restoredAlone);
  Headless().RunPending();
  EXPECT_EQ(restoredAlone->WindowState(), TWindowState::wsNormal);
  EXPECT_EQ(waiting->WindowState(), TWindowState::wsMinimized);

  // Two members drop out while the family is down. Restoring the main form must neither show the
  // closed one again nor touch the deleted one.
  closed->Close();
  delete freed;
  Headless().SimulateRestore(*main);
  Headless().RunPending();
  EXPECT_EQ(main->WindowState(), TWindowState::wsNormal);
  EXPECT_EQ(waiting->WindowState(), TWindowState::wsNormal);
  EXPECT_EQ(restoredAlone->WindowState(), TWindowState::wsNormal);
  EXPECT_FALSE(closed->Visible);
  EXPECT_EQ(closed->WindowState(), TWindowState::wsMinimized);
}

// --- dialog keys ---

struct KeyForm : Sized {
  KeyForm() {
    ok.Default = true;
    cancel.Cancel = true;
    for (TBitBtn* button : {&ok, &cancel, &other}) {
      button->OnClick = [this](TControl& sender) { pressed.push_back(sender.Name()); };
    }
  }
  TPanel buttons{this, "buttons"};
  TBitBtn ok{&buttons, "ok"};
  TBitBtn cancel{&buttons, "cancel"};
  TBitBtn other{this, "other"};
  TEdit edit{this, "edit"};
  std::vector<std::string> pressed;
};

TEST_F(FormsTest, DialogKeysPressTheDefaultAndCancelButtonsUnlessAnotherControlTakesThem) {
  enum class Change { None, DefaultDisabled, DefaultHidden };
  struct Case {
    const char* name;
    TDialogKey key;
    TShiftState shift;
    const char* focused;  // the control with the focus, "" for none
    Change change;
    const char* pressed;  // "" for none
  };
  using enum TDialogKey;
  // Shift leaves a key working, while Ctrl and Alt turn it off. A focused button takes Enter for
  // itself but not Escape, so the cancel button still answers. A disabled or hidden default button
  // is not pressed, and no other button steps in.
  const Case cases[] = {
      {"Enter", Enter, 0, "", Change::None, "ok"},
      {"Escape", Escape, 0, "", Change::None, "cancel"},
      {"Shift+Enter", Enter, ssShift, "", Change::None, "ok"},
      {"Ctrl+Enter", Enter, ssCtrl, "", Change::None, ""},
      {"Alt+Escape", Escape, ssAlt, "", Change::None, ""},
      {"Enter in the edit", Enter, 0, "edit", Change::None, "ok"},
      {"Enter on another button", Enter, 0, "other", Change::None, "other"},
      {"Ctrl+Enter on another button", Enter, ssCtrl, "other", Change::None, ""},
      {"Escape on another button", Escape, 0, "other", Change::None, "cancel"},
      {"Enter, default disabled", Enter, 0, "", Change::DefaultDisabled, ""},
      {"Enter, default hidden", Enter, 0, "", Change::DefaultHidden, ""},
      {"Escape, default hidden", Escape, 0, "", Change::DefaultHidden, "cancel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyForm form;
    form.Show();
    if (c.change == Change::DefaultDisabled) form.ok.Enabled = false;
    if (c.change == Change::DefaultHidden) form.ok.Visible = false;
    // The list type is spelled out because a TBitBtn pointer and a TEdit pointer give no common
    // type to deduce. An empty name matches neither control, so nothing gets the focus.
    for (TControl* control : std::initializer_list<TControl*>{&form.other, &form.edit}) {
      if (control->Name() == c.focused) form.FocusControl(*control);
    }
    bool handled = Headless().SimulateKey(form, c.key, c.shift);
    std::vector<std::string> expected;
    if (*c.pressed) expected.push_back(c.pressed);
    EXPECT_EQ(form.pressed, expected);
    // A key counts as handled exactly when a button was pressed.
    EXPECT_EQ(handled, !expected.empty());
  }
}

TEST_F(FormsTest, ADialogKeyEndsAModalShowingWithItsButtonsResult) {
  KeyForm form;
  form.ok.ModalResult = mrOK;
  form.cancel.ModalResult = mrCancel;
  struct Case {
    TDialogKey key;
    int result;
  };
  // The same form is shown twice, so the mrOK of the first showing must not carry over into the
  // second. The list of pressed names keeps growing, hence the look at its last entry.
  for (const Case& c : {Case{TDialogKey::Enter, mrOK}, Case{TDialogKey::Escape, mrCancel}}) {
    Headless().onModal = [&c](TForm& modal) { Headless().SimulateKey(modal, c.key); };
    EXPECT_EQ(form.ShowModal(), c.result);
    EXPECT_EQ(form.pressed.back(), c.key == TDialogKey::Enter ? "ok" : "cancel");
  }
}

}  // namespace
}  // namespace platform
